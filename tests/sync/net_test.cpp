/*
 * Covers the two layers between sync and the network: a URL check that works on the text alone,
 * and an HTTP client that turns each exchange into a response or a transport error. The client
 * tests talk to a loopback server that answers from a queue or a handler and records what it
 * received. They use settings that allow plain HTTP, since the default client and the finished
 * transport both refuse the loopback address. The recorded requests are the evidence for what was
 * sent, and for what never left the client.
 */
#include "sync/net.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/loopback_server.hpp"

namespace corvane::sync {
namespace {

using testing::LoopbackServer;
using testing::ScriptedResponse;

// The only client that may speak plain HTTP: tests use it to reach the
// loopback server.
HttpClientSettings loopback_settings() {
  // Only the protocol is changed, so the limits, redirect handling and headers seen in these tests
  // are those of the default settings.
  HttpClientSettings settings;
  settings.protocols = "http";
  return settings;
}

TEST(SyncUrlCheck, AllowsOnlyTheThreeGoogleHostsOverHttps) {
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://www.googleapis.com/drive/v3/files", true},
      {"https://www.googleapis.com:443/drive/v3/files", true},
      {"https://WWW.GOOGLEAPIS.COM/drive/v3/files", true},
      {"https://accounts.google.com/o/oauth2/v2/auth?x=1", true},
      {"https://oauth2.googleapis.com/token", true},
      {"https://oauth2.googleapis.com", true},
      {"https://www.googleapis.com:8443/drive/v3/files", false},
      {"https://www.googleapis.com:/drive/v3/files", false},
      {"HTTPS://www.googleapis.com/drive/v3/files", false},
      {"http://www.googleapis.com/drive/v3/files", false},
      {"https://user@www.googleapis.com/", false},
      {"https://www.googleapis.com.evil.example/", false},
      {"https://evil.example/?www.googleapis.com", false},
      {"https://", false},
      {"https://www.googleapis.com/a b", false},
      {"https://www.googleapis.com/a\tb", false},
      {"https://www.googleapis.com/?q=a\u00a0b", false},
      {"https://www.googleapis.com/?q=a\u0085b", false},
      {"https://www.googleapis.com/?q=a\u3000b", false},
      {"https://www.googleapis.com/a\\b", false},
      {"https://www.googleapis.com\\@evil.example/", false},
      {"https://www.googleapis.com/?q=\x7f", false},
      {"https://www.googleapis.com/?q=\xff", false},
      {std::string("https://www.googleapis.com/\0x", 29), false},
  };
  for (const auto& c : cases) {
    auto checked = check_sync_url(c.url);
    // `c.url` is a std::string, so the row with the zero byte reaches the check at its full
    // length.
    EXPECT_EQ(checked.has_value(), c.allowed) << c.url;
    if (!checked) {
      EXPECT_EQ(checked.error().kind, TransportError::Kind::blocked) << c.url;
    }
  }
}

TEST(SyncUrlCheck, ARefusedUrlCarriesItsFirst120Characters) {
  std::string url = "https://evil.example/";
  while (url.size() < 300 * 2) url += "\u00e9";  // two bytes each
  auto checked = check_sync_url(url);
  ASSERT_FALSE(checked.has_value());
  // The limit counts characters and not bytes: the prefix is 21 one-byte characters, and the other
  // 99 take two bytes each, so 219 bytes are kept. Cutting at 120 bytes would split one of the
  // two-byte characters, as 99 bytes remain after the prefix.
  const std::string expected = url.substr(0, 21 + 2 * (120 - 21));
  EXPECT_EQ(checked.error().detail, expected);
  EXPECT_EQ(checked.error().text(), "blocked request to a host outside the allow-list: " + expected);
}

TEST(Transport, AnswersEveryStatusAsAResponseAndFollowsNoRedirect) {
  LoopbackServer server;
  // Queued answers go out in order, so the 302 belongs to /a and the 503 to /b. If the redirect
  // were followed, the count of two requests at the end would still need /b to get its own 503.
  server.enqueue(ScriptedResponse::with(302, "", {{"Location", "http://127.0.0.1:1/elsewhere"}}));
  server.enqueue(ScriptedResponse::with(503, "busy", {{"etag", "\"v1\""}, {"Retry-After", "3"}}));
  HttpClient client(loopback_settings());

  auto redirect = execute_request(client, {"GET", server.base_url() + "/a", {}, ""});
  ASSERT_TRUE(redirect.has_value()) << redirect.error().text();
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(find_header(*redirect, "location"), "http://127.0.0.1:1/elsewhere");

  auto failed = execute_request(client, {"GET", server.base_url() + "/b", {}, ""});
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->status, 503);
  EXPECT_EQ(failed->body, "busy");
  // The server sent this name in lower case and it is asked for in mixed case, so header lookup
  // must ignore case. A missing header is nullopt, which differs from an empty value.
  EXPECT_EQ(find_header(*failed, "ETag"), "\"v1\"");
  EXPECT_EQ(find_header(*failed, "X-Missing"), std::nullopt);
  EXPECT_EQ(server.request_count(), 2u) << "the redirect was not followed";
}

TEST(Transport, SendsBodiesAndHeadersAsTheMethodAsks) {
  LoopbackServer server([](const auto&) { return ScriptedResponse::with(200); });
  HttpClient client(loopback_settings());
  const std::string url = server.base_url() + "/upload";
  // Two mebibytes are large enough for HTTP clients that announce big bodies with "Expect:
  // 100-continue" to do so; the last assertion of this test demands that the header is absent.
  const std::string big(2 * 1024 * 1024, 'x');

  ASSERT_TRUE(
      execute_request(client, {"GET", url, {{"X-First", "1"}, {"X-Second", "2"}, {"Authorization", "Bearer t"}}, ""}));
  ASSERT_TRUE(execute_request(client, {"DELETE", url, {}, ""}));
  ASSERT_TRUE(execute_request(client, {"POST", url, {}, ""}));
  ASSERT_TRUE(execute_request(client, {"PATCH", url, {{"Content-Type", "application/json"}}, "{}"}));
  ASSERT_TRUE(execute_request(client, {"PUT", url, {}, big}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Content-Length"), std::nullopt);
  EXPECT_EQ(requests[0].header("User-Agent"), "Corvane");
  // The client adds headers of its own, so only the caller's are picked out before their order is
  // compared.
  std::vector<std::string> own;
  for (const auto& [name, value] : requests[0].headers) {
    if (name.starts_with("X-") || name == "Authorization") own.push_back(name);
  }
  EXPECT_EQ(own, (std::vector<std::string>{"X-First", "X-Second", "Authorization"}));

  EXPECT_EQ(requests[1].method, "DELETE");
  EXPECT_EQ(requests[1].header("Content-Length"), std::nullopt);
  EXPECT_EQ(requests[2].method, "POST");
  // An empty POST still states a length of 0, whereas GET and DELETE state none.
  EXPECT_EQ(requests[2].header("Content-Length"), "0");
  EXPECT_EQ(requests[2].header("Content-Type"), std::nullopt) << "no form type the caller did not set";
  EXPECT_EQ(requests[3].method, "PATCH");
  EXPECT_EQ(requests[3].body, "{}");
  EXPECT_EQ(requests[3].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[4].method, "PUT");
  EXPECT_EQ(requests[4].body.size(), big.size());
  EXPECT_EQ(requests[4].header("Expect"), std::nullopt);
}

TEST(Transport, CapsTheAnswerAt110MiB) {
  LoopbackServer server;
  server.enqueue(ScriptedResponse::with(200, std::string(kMaxResponseBytes, 'a')));
  // One byte past the limit must fail the request as a whole; the caller gets no shortened body.
  server.enqueue(ScriptedResponse::with(200, std::string(kMaxResponseBytes + 1, 'a')));
  HttpClient client(loopback_settings());

  auto exact = execute_request(client, {"GET", server.base_url() + "/exact", {}, ""});
  ASSERT_TRUE(exact.has_value()) << exact.error().text();
  EXPECT_EQ(exact->body.size(), kMaxResponseBytes);

  auto over = execute_request(client, {"GET", server.base_url() + "/over", {}, ""});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), TransportError::network("response too large"));
  EXPECT_EQ(over.error().text(), "network error: response too large");
}

TEST(Transport, NetworkFailuresAreErrorsNotResponses) {
  LoopbackServer server;
  // The server drops the connection without a status, so there is no response to return. The rest
  // of the message depends on the platform, so only its prefix is compared.
  server.enqueue(ScriptedResponse::dropped());
  HttpClient client(loopback_settings());
  auto dropped = execute_request(client, {"GET", server.base_url() + "/", {}, ""});
  ASSERT_FALSE(dropped.has_value());
  EXPECT_EQ(dropped.error().kind, TransportError::Kind::network);
  EXPECT_TRUE(dropped.error().text().starts_with("network error: ")) << dropped.error().text();
}

TEST(Transport, TheShippedClientSpeaksHttpsOnly) {
  LoopbackServer server([](const auto&) { return ScriptedResponse::with(200, "answered"); });
  // The default client fails with a network error because the protocol is disabled, while the
  // transport below refuses with `blocked` before sending. The handler would answer 200, so a
  // count of 0 shows that neither request arrived.
  HttpClient shipped;
  auto plain = execute_request(shipped, {"GET", server.base_url() + "/", {}, ""});
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().kind, TransportError::Kind::network);
  EXPECT_EQ(server.request_count(), 0u);

  auto transport = make_sync_transport();
  auto refused = transport->send({"GET", server.base_url() + "/", {}, ""});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, TransportError::Kind::blocked);
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace corvane::sync
