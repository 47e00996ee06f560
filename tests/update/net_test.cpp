/*
 * Runs the real downloader against servers on the loopback interface that answer with scripted
 * responses, which have to be queued before the request is made. For a 200 answer the downloader
 * first tells the target the content length, if there is one, and then passes it the body in
 * chunks. Another status is returned as a plain number and leaves the target untouched. Failures
 * of the connection, the transfer or the target come back as an UpdateError, and the tests check
 * its code or text.
 */
#include "update/net.hpp"

#include <gtest/gtest.h>

#include "update/fake_update_host.hpp"

namespace corvane::update {
namespace {

using corvane::testing::FakeUpdateHost;
using corvane::testing::ScriptedResponse;

// Records what the downloader tells a target.
class RecordingTarget final : public DownloadTarget {
 public:
  // The outer optional is empty until begin is called, and the inner one is empty when the
  // response gave no length. The two cases must stay apart, because the tests check both.
  std::optional<std::optional<std::uint64_t>> begun;
  std::string body;
  // When set, write fails with this text and stores nothing, which stands in for a full disk.
  std::optional<std::string> refuse_with;

  void begin(std::optional<std::uint64_t> content_length) override { begun = content_length; }
  std::expected<std::size_t, std::string> write(std::string_view chunk) override {
    if (refuse_with) return std::unexpected(*refuse_with);
    body += chunk;
    return chunk.size();
  }
};

TEST(UpdateDownloads, TheSinkTakesChunksWholeUpToItsCap) {
  std::string buffer;
  std::vector<std::uint64_t> told;
  // The callback receives the running total, not the size of the chunk.
  UpdateDownloadSink sink(buffer, 10, [&](std::uint64_t written) { told.push_back(written); });
  EXPECT_EQ(sink.write("abcd"), 4u);
  // Four bytes are stored and seven more would make 11, over the cap of 10. The chunk is refused
  // as a whole, so the six-byte one after it still fits exactly.
  EXPECT_EQ(sink.write("efghijk"), std::unexpected(std::string(kOverCapText)));
  EXPECT_EQ(sink.write("efghij"), 6u);
  EXPECT_EQ(sink.write(""), 0u);
  EXPECT_EQ(sink.write("k"), std::unexpected(std::string(kOverCapText)));
  EXPECT_EQ(buffer, "abcdefghij");
  // Refused chunks are not reported. The empty write is, which is why 10 appears twice.
  EXPECT_EQ(told, (std::vector<std::uint64_t>{4, 10, 10}));
}

TEST(UpdateDownloads, FetchesOverTlsWithTheTestCaAndReadsOnlyA200Body) {
  FakeUpdateHost host;
  const auto downloader = FakeUpdateHost::downloader();
  const std::string body(65'536, 'm');
  host.server.enqueue(ScriptedResponse::with(200, body));
  std::string buffer;
  // The cap equals the body size, so this checks that a download of exactly the permitted length
  // goes through.
  UpdateDownloadSink exact(buffer, 65'536);
  EXPECT_EQ(downloader->download_update(host.url("/updates/latest.json"), exact), 200);
  EXPECT_EQ(buffer, body);
  const auto requests = host.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/updates/latest.json");
  EXPECT_FALSE(requests[0].header("User-Agent")) << "no user agent of its own";

  // One byte over the cap. The sink's refusal turns into too_large, whereas another refusal by a
  // target becomes a local error, as a later test shows.
  host.server.enqueue(ScriptedResponse::with(200, body + "x"));
  std::string second;
  UpdateDownloadSink over(second, 65'536);
  EXPECT_EQ(downloader->download_update(host.url("/updates/latest.json"), over),
            std::unexpected(UpdateError(UpdateErrorCode::too_large, "The download is larger than expected")));

  // These statuses are answers, not errors. The Location header is sent with each of them, so a
  // client that followed redirects would make a second request, and clearing the log first lets
  // the count of 1 apply to a single status.
  for (const int status : {404, 500, 302, 304}) {
    host.server.clear_requests();
    host.server.enqueue(ScriptedResponse::with(status, "the body of a refusal", {{"Location", host.url("/moved")}}));
    RecordingTarget target;
    EXPECT_EQ(downloader->download_update(host.url("/updates/latest.json"), target), status);
    EXPECT_FALSE(target.begun) << status;
    EXPECT_EQ(target.body, "");
    EXPECT_EQ(host.server.request_count(), 1u) << "no redirect followed";
  }
}

TEST(UpdateDownloads, ContentLengthIsToldWhenItIsThere) {
  FakeUpdateHost host;
  const auto downloader = FakeUpdateHost::downloader();
  host.server.enqueue(ScriptedResponse::with(200, "twelve bytes"));
  RecordingTarget with_length;
  EXPECT_EQ(downloader->download_update(host.url("/p"), with_length), 200);
  EXPECT_EQ(with_length.begun, std::optional<std::optional<std::uint64_t>>(12u));

  // Without a Content-Length the body ends when the connection closes. The length is then unknown,
  // but the download still counts as complete.
  ScriptedResponse until_close;
  until_close.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nno length here";
  host.server.enqueue(until_close);
  RecordingTarget without;
  EXPECT_EQ(downloader->download_update(host.url("/p"), without), 200);
  ASSERT_TRUE(without.begun);
  EXPECT_EQ(*without.begun, std::nullopt);
  EXPECT_EQ(without.body, "no length here");

  // An empty body has a known length of 0, and begin is called even though there is nothing to
  // write.
  host.server.enqueue(ScriptedResponse::with(200, ""));
  RecordingTarget empty;
  EXPECT_EQ(downloader->download_update(host.url("/p"), empty), 200);
  EXPECT_EQ(empty.begun, std::optional<std::optional<std::uint64_t>>(0u));
}

TEST(UpdateDownloads, FailuresBecomeTheirErrors) {
  FakeUpdateHost host;
  const auto downloader = FakeUpdateHost::downloader();
  // The prefix is the downloader's own wording, and the message must be longer than it, so the
  // detail from the client may not get lost. The ASSERT leaves only this lambda, so the later
  // cases still run.
  auto fails_with = [&](std::string_view url, std::string_view prefix,
                        UpdateErrorCode code = UpdateErrorCode::offline) {
    RecordingTarget target;
    const auto answer = downloader->download_update(url, target);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error().code, code) << answer.error().message;
    EXPECT_TRUE(answer.error().message.starts_with(prefix)) << answer.error().message;
    EXPECT_GT(answer.error().message.size(), prefix.size()) << "carries the client's text";
  };

  // Nobody listens: connection refused.
  std::uint16_t closed_port;
  {
    // The server lives only inside this block. Its port is read while it is still listening and is
    // dialled after it has gone.
    corvane::testing::LoopbackServer gone;
    closed_port = gone.port();
  }
  fails_with("https://127.0.0.1:" + std::to_string(closed_port) + "/p", "Couldn't reach the update server: ");
  // Plain http is not spoken by the shipped client.
  fails_with(host.server.base_url() + "/p", "Couldn't reach the update server: ");
  // A count of 0 shows that the attempt failed before the plain server saw a request.
  EXPECT_EQ(host.server.request_count(), 0u);

  // A certificate for another name, and a CA the client does not trust.
  {
    FakeUpdateHost other(corvane::testing::fake_host_certificates().for_other_name);
    fails_with(other.url("/p"), "Couldn't reach the update server: ");
    EXPECT_EQ(other.server.request_count(), 0u);
    // Uses the same host that answers other tests, but without the test CA in the settings, so the
    // certificate's issuer is the only thing that differs.
    DownloaderSettings system_store = FakeUpdateHost::settings();
    system_store.ca_file.reset();
    RecordingTarget target;
    const auto answer = make_update_downloader(system_store)->download_update(host.url("/p"), target);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with("Couldn't reach the update server: "));
  }

  // A Content-Length that promises more than comes.
  ScriptedResponse lying;
  // Ten bytes arrive where 1000 were announced. The response had already started, so the error
  // speaks of an interruption and not of an unreachable server.
  lying.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly ten b";
  host.server.enqueue(lying);
  fails_with(host.url("/p"), "The download was interrupted: ");

  // A body that trickles: stopped by the stall limit (two seconds here).
  host.front.trickle(200, std::chrono::milliseconds(1500));
  host.server.enqueue(ScriptedResponse::with(200, std::string(1000, 't')));
  const auto started = std::chrono::steady_clock::now();
  fails_with(host.url("/p"), "The download was interrupted: ");
  // The bound is generous, to allow for slow machines, but it still fails if the downloader waits
  // without end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  // Lifts the throttle again, otherwise the response of the next case would be slowed as well.
  host.front.trickle(SIZE_MAX, std::chrono::milliseconds(0));

  // The target's own refusal.
  host.server.enqueue(ScriptedResponse::with(200, "body"));
  RecordingTarget full;
  full.refuse_with = "No space left on device";
  EXPECT_EQ(
      downloader->download_update(host.url("/p"), full),
      std::unexpected(UpdateError(UpdateErrorCode::local, "Couldn't save the download: No space left on device")));
}

TEST(UpdateDownloads, PlainHttpOnlyWhenAllowed) {
  corvane::testing::LoopbackServer server;
  server.enqueue(ScriptedResponse::with(200, "plain"));
  // Starts from the settings used for TLS and changes one flag, so the flag alone explains why an
  // address of this kind works here and is refused by the default downloader.
  DownloaderSettings settings = FakeUpdateHost::settings();
  settings.https_only = false;
  std::string buffer;
  UpdateDownloadSink sink(buffer, 100);
  EXPECT_EQ(make_update_downloader(settings)->download_update(server.base_url() + "/p", sink), 200);
  EXPECT_EQ(buffer, "plain");
}

}  // namespace
}  // namespace corvane::update
