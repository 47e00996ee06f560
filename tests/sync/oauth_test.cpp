/*
 * Covers Google sign-in from the query text to the access tokens used afterwards. The redirect
 * tests run the real listener on a background thread and speak raw HTTP to it, following which
 * requests end the wait and which leave it running. The token answers are parsed from literal
 * responses without a network. The token source is driven against a fake Google server with a
 * manual clock, so expiry is reached by moving the clock, and the number of token requests shows
 * when a refresh took place.
 */
#include "sync/oauth.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/fake_clock.hpp"
#include "support/google_fake.hpp"

namespace corvane::sync {
namespace {

using corvane::testing::GoogleEndpoint;
using corvane::testing::raw_exchange;

// Encoding writes a space as %20, while decoding also takes "+" for one. When a name repeats, the
// first value wins; a name without "=" has an empty value, and a pair that cannot be decoded is
// passed over without hiding the pairs after it. An absent name gives nullopt, so callers can tell
// it from an empty value.
TEST(QueryText, EncodesAndDecodesAsFormsDo) {
  EXPECT_EQ(percent_encode("aZ09-._~ /?&=\xc3\xa9"), "aZ09-._~%20%2F%3F%26%3D%C3%A9");
  EXPECT_EQ(join_query({{"a b", "c&d"}, {"e", ""}}), "a%20b=c%26d&e=");
  EXPECT_EQ(percent_decode("a+b%2fc%2F"), "a b/c/");
  EXPECT_EQ(percent_decode("%4"), std::nullopt);
  EXPECT_EQ(percent_decode("%zz"), std::nullopt);
  EXPECT_EQ(percent_decode("%ff"), std::nullopt) << "not UTF-8";
  EXPECT_EQ(query_value("x=1&state=a%20b&state=2", "state"), "a b");
  EXPECT_EQ(query_value("bad=%zz&code", "code"), "");
  EXPECT_EQ(query_value("%zz=1&k=2", "k"), "2");
  EXPECT_EQ(query_value("", "k"), std::nullopt);
}

TEST(QueryText, ThePkceChallengeIsTheVerifiersDigest) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// The listener of one sign-in, waited on in the background.
class RedirectListener : public ::testing::Test {
 protected:
  // Binding happens here and not on the background thread, so `port()` is valid as soon as this
  // returns. The state is copied into the task, but the clock is held by reference and must
  // outlive the wait.
  void start(std::string state, Clock& clock) {
    auto bound = bind_loopback();
    ASSERT_TRUE(bound.has_value()) << bound.error();
    listener_.emplace(std::move(*bound));
    waiting_ = std::async(std::launch::async, [this, state, &clock] {
      return wait_for_sign_in_redirect(*listener_, state, cancel_, clock);
    });
  }
  std::uint16_t port() const { return listener_->port(); }
  // Allows 150 ms for the wait to end and leaves the result in place, so it can be called
  // repeatedly before `outcome`.
  bool still_waiting() { return waiting_.wait_for(std::chrono::milliseconds(150)) == std::future_status::timeout; }
  // Takes the result out of the future, so it may be called once for each `start`. After 20
  // seconds it records a failure and sets the cancel flag, because `get` would otherwise block the
  // whole test run on a wait that does not end.
  std::expected<std::string, SignInError> outcome() {
    if (waiting_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      cancel_ = true;
      ADD_FAILURE() << "the wait did not end";
    }
    return waiting_.get();
  }

  // The order of these members matters. A future from std::async blocks in its destructor until
  // the task has finished, and members are destroyed in reverse, so the listener and the flag stay
  // alive while the task may still use them.
  std::optional<LoopbackListener> listener_;
  std::atomic<bool> cancel_{false};
  std::future<std::expected<std::string, SignInError>> waiting_;
};

// Both helpers work on the raw reply. `body_of` needs the blank line that ends the headers to be
// present, as it skips the four bytes of that separator.
std::string status_line(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }
std::string body_of(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

TEST_F(RedirectListener, AnswersStrayRequestsAndWaitsForTheRightOne) {
  const std::string state(43, 's');
  start(state, *system_clock());

  // A path other than the root gets a plain 404 with no page, since browsers ask for an icon on
  // their own and this says nothing about the sign-in.
  std::string reply = raw_exchange(port(), "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(status_line(reply), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(body_of(reply), "");
  EXPECT_TRUE(still_waiting());

  // A bad request must not use up the sign-in, so after each one the listener has to be waiting
  // still. The state is 43 characters long: one row changes only the 43rd and another adds a 44th,
  // so comparing a prefix would not be enough. The last row has a valid state and a code, and is
  // refused for its length alone.
  const struct {
    std::string request;
    const char* why;
  } refused[] = {
      {"POST /?state=" + state + "&code=c HTTP/1.1\r\n\r\n", "a POST"},
      {"GET /?state=" + state + " HTTP/1.1\r\n\r\n", "no code"},
      {"GET /?state=" + state + "&code= HTTP/1.1\r\n\r\n", "an empty code"},
      {"GET /?state=" + std::string(42, 's') + "t&code=c HTTP/1.1\r\n\r\n", "the last character off"},
      {"GET /?state=" + state + "s&code=c HTTP/1.1\r\n\r\n", "one character longer"},
      {"GET  /?state=" + state + "&code=c HTTP/1.1\r\n\r\n", "a double space"},
      {"\x01\xff garbage\r\n\r\n", "garbage"},
      {"GET /?state=" + state + "&code=c" + std::string(9000, 'x') + " HTTP/1.1\r\n\r\n", "a line past 8,192 bytes"},
  };
  for (const auto& c : refused) {
    reply = raw_exchange(port(), c.request);
    EXPECT_EQ(status_line(reply), "HTTP/1.1 400 Bad Request") << c.why;
    EXPECT_EQ(body_of(reply), sign_in_failure_page()) << c.why;
    EXPECT_TRUE(still_waiting()) << c.why;
  }

  // The whole reply is compared, so a change to the page that alters its size must change the
  // length of 231 as well. The code arrives percent-encoded and is handed on decoded: 4%2F0Ab
  // becomes 4/0Ab.
  reply = raw_exchange(port(), "GET /?state=" + state + "&code=4%2F0Ab HTTP/1.1\r\n\r\n");
  EXPECT_EQ(reply,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 231\r\n"
            "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n"
            "<!doctype html><meta charset=utf-8><title>Corvane</title><body style=\"font:16px system-ui;"
            "background:#121214;color:#ece9e4;display:grid;place-items:center;height:90vh\"><p>Signed in. You can "
            "close this tab and return to Corvane.</p>");
  auto code = outcome();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, "4/0Ab");
}

TEST_F(RedirectListener, AGoogleErrorEndsTheWaitWithoutEchoingIt) {
  start("state", *system_clock());
  // An error ends the wait even though the request carries no state. The decoded text goes into
  // the returned error, but the page must not contain it, as it would be interpreted as markup
  // there.
  const std::string reply = raw_exchange(port(), "GET /?error=%3Cscript%3Ex%3C%2Fscript%3E HTTP/1.1\r\n\r\n");
  EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
  EXPECT_EQ(body_of(reply), sign_in_failure_page());
  EXPECT_EQ(reply.find("script"), std::string::npos);
  auto denied = outcome();
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error(), SignInError::denied("<script>x</script>"));
}

TEST_F(RedirectListener, ASilentClientIsDroppedAfterFiveSeconds) {
  start("state", *system_clock());
  const auto began = std::chrono::steady_clock::now();
  // An empty request connects and sends nothing, so the reply comes only once the listener gives
  // up on the client. This is real time, and the bound of four seconds leaves room for timer
  // differences.
  const std::string reply = raw_exchange(port(), "");
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(4));
  EXPECT_EQ(status_line(reply), "HTTP/1.1 400 Bad Request");
  EXPECT_TRUE(still_waiting());
  // The next client is served normally, which shows that the silent one cost the wait nothing but
  // time.
  raw_exchange(port(), "GET /?error=access_denied HTTP/1.1\r\n\r\n");
  EXPECT_EQ(outcome().error(), SignInError::denied("access_denied"));
}

TEST_F(RedirectListener, CancellingEndsTheWaitQuickly) {
  start("state", *system_clock());
  // Makes sure the wait is under way first; otherwise the flag could be seen before any waiting
  // began and the time measured would mean little.
  ASSERT_TRUE(still_waiting());
  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel_ = true;
  auto cancelled = outcome();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::milliseconds(300));
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().text(), "Sign-in was cancelled");
}

TEST_F(RedirectListener, TheDeadlineIsSixHundredSecondsOnTheClock) {
  // Nothing in this test moves the clock, so its time passes only through the wait's own use of
  // it, and ten minutes go by without a real delay. The two bounds say that the wait ends after
  // the deadline, by no more than one poll interval.
  corvane::testing::ManualClock clock;
  start("state", clock);
  auto timed_out = outcome();
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error().text(), "Sign-in timed out");
  EXPECT_GT(clock.monotonic_ms(), kSignInTimeoutMs);
  EXPECT_LE(clock.monotonic_ms(), kSignInTimeoutMs + kSignInPollMs);
}

HttpResponse answer(std::uint16_t status, std::string body) { return HttpResponse{status, {}, std::move(body)}; }

// Puts a payload into the three-part form of an ID token. Only the middle part matters to these
// tests; the other two are fixed.
std::string id_token_with(std::string_view payload) {
  return "eyJhbGciOiJSUzI1NiJ9." +
         base64url_encode({reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()}) + ".sig";
}

TEST(TokenAnswers, AreReadAsGoogleSendsThem) {
  const std::string drive_scope = std::string(kDriveAppDataScope);
  // The needed scope stands between two others, so it must be found inside a space-separated list,
  // wherever it appears.
  auto full = parse_token_response(answer(200, R"({"access_token":"at","expires_in":3599,"refresh_token":"rt",)"
                                               R"("scope":"email )" +
                                                   drive_scope + R"( openid","id_token":")" +
                                                   id_token_with(R"({"email":"a@example.com"})") + "\"}"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->access_token, "at");
  EXPECT_EQ(full->refresh_token, "rt");
  EXPECT_EQ(full->email, "a@example.com");
  EXPECT_EQ(full->expires_in, 3599);

  auto minimal = parse_token_response(answer(200, R"({"access_token":"at","expires_in":-5})"));
  ASSERT_TRUE(minimal.has_value()) << "no scope: the requested one is assumed";
  // A lifetime that is not positive is replaced by an hour: -5 becomes 3600.
  EXPECT_EQ(minimal->expires_in, 3600);
  EXPECT_EQ(minimal->refresh_token, std::nullopt);

  // A 200 is not enough: the scope must be granted, and the token must be a string that is not
  // empty. "invalid_grant" alone becomes `expired`, which means signing in again, while other
  // errors keep their status and code. The body is parsed before the status is judged, so a 502
  // with plain text is reported as not being JSON.
  const struct {
    HttpResponse response;
    SignInError error;
  } failures[] = {
      {answer(200, R"({"access_token":"at","scope":"openid email"})"),
       SignInError::denied("Google Drive app data access was not granted")},
      {answer(200, "<html>"), SignInError::unexpected("token response is not JSON")},
      {answer(200, R"({"access_token":""})"), SignInError::unexpected("no access token")},
      {answer(200, R"({"access_token":5})"), SignInError::unexpected("no access token")},
      {answer(400, R"({"error":"invalid_grant"})"), SignInError::expired()},
      {answer(401, R"({"error":"invalid_client"})"), SignInError::http(401, "invalid_client")},
      {answer(500, R"({})"), SignInError::http(500, "")},
      {answer(502, "Bad Gateway"), SignInError::unexpected("token response is not JSON")},
  };
  for (const auto& f : failures) {
    auto parsed = parse_token_response(f.response);
    ASSERT_FALSE(parsed.has_value()) << f.response.body;
    EXPECT_EQ(parsed.error(), f.error) << f.response.body;
  }
  EXPECT_EQ(SignInError::denied("Google Drive app data access was not granted").text(),
            "Google did not grant access (Google Drive app data access was not granted)");

  // The address is optional, so a broken ID token must leave it unset and not fail the sign-in.
  // The rows fail at different steps: the base64 text, the JSON, the type of the member, the
  // missing dots, and an array where an object is expected.
  for (const std::string& id_token :
       {std::string("a.!!!.c"), id_token_with("not json"), id_token_with(R"({"email":5})"), std::string("nodots"),
        id_token_with(R"(["a@example.com"])")}) {
    auto parsed = parse_token_response(answer(200, R"({"access_token":"at","id_token":")" + id_token + "\"}"));
    ASSERT_TRUE(parsed.has_value()) << id_token;
    EXPECT_EQ(parsed->email, std::nullopt) << id_token;
  }
  std::string padded = id_token_with(R"({"email":"b@example.com"})");
  // The last dot ends the payload, so the padding is inserted directly behind it, where some
  // encoders would write it.
  padded.insert(padded.rfind('.'), "==");
  EXPECT_EQ(email_from_id_token(padded), "b@example.com") << "padding after the payload is dropped";
}

// Ties a token source to a fake server of its own. The declaration order is also the order of
// construction: `fake_` comes first because the transport needs its port and the source needs its
// client id and a refresh token it has issued. Sharing `clock_` with the source lets a test move
// the time on which expiry is judged.
class TokenSourceTest : public ::testing::Test {
 protected:
  TokenSourceTest()
      : transport_(std::make_shared<corvane::testing::GoogleFakeTransport>(fake_.port())),
        clock_(std::make_shared<corvane::testing::ManualClock>()),
        tokens_(OAuthClientConfig{fake_.options().client_id, std::nullopt}, fake_.issue_refresh_token(), transport_,
                clock_) {}

  // Counts the requests that reached the server, so a token served from memory does not show up
  // here.
  std::size_t refreshes() const { return fake_.requests_to(GoogleEndpoint::token).size(); }

  corvane::testing::GoogleFake fake_;
  std::shared_ptr<corvane::testing::GoogleFakeTransport> transport_;
  std::shared_ptr<corvane::testing::ManualClock> clock_;
  TokenSource tokens_;
};

TEST_F(TokenSourceTest, ReusesATokenUntilAMinuteBeforeItsExpiry) {
  const auto first = tokens_.access_token(false);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ(refreshes(), 1u);
  const auto form = fake_.requests_to(GoogleEndpoint::token).front();
  // The refresh token contains slashes, which must be encoded in the form: 1//refresh-1 is sent as
  // 1%2F%2Frefresh-1.
  EXPECT_EQ(form.body, "client_id=test-client.apps.example&grant_type=refresh_token&refresh_token=1%2F%2Frefresh-1");
  EXPECT_EQ(form.header("Authorization"), std::nullopt);
  EXPECT_EQ(form.header("Content-Type"), "application/x-www-form-urlencoded");

  // 3,539 seconds plus the minute kept in reserve is a lifetime of 3,599 seconds. One millisecond
  // earlier the token is still reused; at the exact mark it is replaced.
  clock_->advance(std::chrono::milliseconds(3'539'000 - 1));
  EXPECT_EQ(tokens_.access_token(false).value(), *first);
  EXPECT_EQ(refreshes(), 1u);
  clock_->advance(std::chrono::milliseconds(1));
  EXPECT_NE(tokens_.access_token(false).value(), *first);
  EXPECT_EQ(refreshes(), 2u);
  ASSERT_TRUE(tokens_.access_token(true).has_value());
  EXPECT_EQ(refreshes(), 3u) << "a forced refresh always asks";
}

TEST_F(TokenSourceTest, OneRefreshServesEveryWaitingCaller) {
  // Holding the token endpoint keeps the first refresh unfinished, so the other callers have to
  // meet it while it is running.
  fake_.hold(GoogleEndpoint::token);
  std::vector<std::future<std::expected<std::string, SignInError>>> callers;
  for (int i = 0; i < 8; ++i) {
    callers.push_back(std::async(std::launch::async, [this] { return tokens_.access_token(false); }));
  }
  ASSERT_TRUE(fake_.wait_until_held(1));
  // The held request proves that one caller has asked, but not that the other seven have started,
  // so they get a moment to join the wait. The release must come before the futures are read, as
  // no caller can finish until then.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fake_.release();
  std::set<std::string> tokens;
  for (auto& caller : callers) tokens.insert(caller.get().value());
  // One distinct token and one request together show that the callers shared a refresh and did not
  // queue up to make their own.
  EXPECT_EQ(tokens.size(), 1u);
  EXPECT_EQ(refreshes(), 1u);
}

TEST_F(TokenSourceTest, RefusalsAndRevocation) {
  fake_.invalidate_refresh_tokens();
  auto expired = tokens_.access_token(false);
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error(), SignInError::expired());

  corvane::testing::GoogleFake other;
  const std::string token = other.issue_refresh_token();
  corvane::testing::GoogleFakeTransport to_other(other.port());
  EXPECT_TRUE(revoke_token(to_other, token).has_value());
  // The second revocation of the same token is refused by the server with a 400, yet reported as
  // success, because the wanted state has already been reached.
  EXPECT_EQ(other.revoked_tokens(), std::vector<std::string>{token});
  EXPECT_TRUE(revoke_token(to_other, token).has_value()) << "400: the token is already invalid";
  // The message of 300 characters is cut to 200 in the error, so a long server answer cannot fill
  // the text shown later.
  other.fail(GoogleEndpoint::revoke, {.status = 503, .message = std::string(300, 'm')});
  auto failed = revoke_token(to_other, "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, SignInError::Kind::http);
  EXPECT_EQ(failed.error().status, 503);
  EXPECT_EQ(failed.error().detail.size(), 200u);

  // With no server expected on port 1, the request gets no answer at all, and that must be
  // reported as a transport error and not as an HTTP status.
  corvane::testing::GoogleFakeTransport nowhere(1);
  auto offline = revoke_token(nowhere, "x");
  ASSERT_FALSE(offline.has_value());
  EXPECT_EQ(offline.error().kind, SignInError::Kind::transport);
}

}  // namespace
}  // namespace corvane::sync
