/*
 * Runs an UpdateService against a scripted HTTP host and a settings file in a temporary folder. A
 * check takes the current time as an argument, reads the settings to decide whether it may run,
 * records its start, fetches the manifest and compares versions; the tests watch that path through
 * the returned result, the host's request log, the file's text and status(). The settings file is
 * the state shared between the service and a test, so many cases plant text in it and then call
 * the service. Host answers are either queued one per request or given by a handler, and must be
 * in place before the check that uses them.
 */
#include "update/service.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "update/fake_update_host.hpp"
#include "update/manifest.hpp"
#include "update/settings_file.hpp"

namespace corvane::update {
namespace {

using corvane::testing::FakeUpdateHost;
using corvane::testing::RecordedRequest;
using corvane::testing::ScriptedResponse;
using Json = nlohmann::ordered_json;

// Milliseconds, and a fixed value handed to check(), so the one-day rule is tested by arithmetic
// on stored times and no test waits.
constexpr std::uint64_t kNow = 1'800'000'000'000;

// The smallest manifest these tests need for a desktop release: one platform entry under the key
// the service looks up. The package URL points back at the same fake host, and the version also
// ends the package name, so two versions never share a URL.
std::string desktop_manifest(const FakeUpdateHost& host, std::string_view version) {
  return Json{{"version", version},
              {"notes", "What changed"},
              {"platforms",
               {{std::string(kManifestPlatformKey),
                 {{"signature", "c2ln"}, {"url", host.url("/packages/corvane-" + std::string(version))}}}}}}
      .dump();
}

// Each test gets its own folder, host and counter. The factory given to the service captures the
// fixture, so a service from make() must not outlive the test body.
class UpdateServiceTest : public ::testing::Test {
 protected:
  // The running version is fixed at 0.2.0, which every manifest version in these tests is measured
  // against. The factory counts its calls, which shows when and how often the service asks for a
  // downloader.
  UpdateService make(UpdatePlatform platform = UpdatePlatform::windows) {
    return UpdateService(host.origin(), platform, "0.2.0", data.path(), [this] {
      ++factory_calls;
      return FakeUpdateHost::downloader();
    });
  }
  std::string file() const { return data.read(kUpdateSettingsFileName); }
  // Writes the raw text past the service, so a test can plant damaged or oversized content that
  // set_auto() would not produce.
  void settle(std::string_view text) const { data.write(kUpdateSettingsFileName, text); }

  corvane::testing::TempDir data;
  FakeUpdateHost host;
  int factory_calls = 0;
};

TEST_F(UpdateServiceTest, TheSettingsFileReadsAsDefaultsUnlessItIsValid) {
  const auto path = data / kUpdateSettingsFileName;
  const UpdateSettings none;
  EXPECT_EQ(read_update_state(path), none) << "missing";

  std::string valid = R"({"auto": true, "lastCheckMs": 5})";
  // Pads valid JSON with blanks so that only the size can decide. The text has 32 characters, so
  // 4,063 spaces and a newline make 4,096 bytes, which reads as defaults; the case with 4,063
  // spaces and no newline is 4,095 bytes and is still read.
  const std::string at_limit = valid + std::string(4'096 - valid.size() - 1, ' ') + "\n";
  ASSERT_EQ(at_limit.size(), 4'096u);
  // One bad value discards the whole file: a duplicate key, a wrong type, a negative or fractional
  // time, or 18446744073709551616, one more than 64 bits hold, gives the defaults even where
  // "auto" itself was valid. A missing or null time and unknown keys are accepted.
  const struct {
    std::string text;
    UpdateSettings expected;
  } cases[] = {
      {valid, {true, 5}},
      {at_limit, none},
      {valid + std::string(4'095 - valid.size(), ' '), {true, 5}},
      {std::string(10 * 1024 * 1024, ' '), none},
      {R"({"auto":true,"auto":false})", none},
      {R"({"auto":true})", {true, std::nullopt}},
      {R"({"auto":false,"lastCheckMs":null,"other":[1,{"x":2}]})", {false, std::nullopt}},
      {R"({"auto":"yes"})", none},
      {R"({"auto":true,"lastCheckMs":-1})", none},
      {R"({"auto":true,"lastCheckMs":1.5})", none},
      {R"({"auto":true,"lastCheckMs":18446744073709551616})", none},
      {R"([true])", none},
      {"not json", none},
      {"", none},
  };
  for (const auto& c : cases) {
    settle(c.text);
    EXPECT_EQ(read_update_state(path), c.expected) << c.text.substr(0, 80);
  }
  // The file has to go first, because a directory cannot be created under a name that a file still
  // holds.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(read_update_state(path), none) << "a folder";
}

TEST_F(UpdateServiceTest, SwitchingAutomaticChecksWritesTheWholeFile) {
  UpdateService service = make();
  const auto status = service.set_auto(false);
  ASSERT_TRUE(status) << status.error().message;
  // The exact text matters here: two-space indent, no final newline, and an explicit null for a
  // time that was never recorded.
  EXPECT_EQ(file(), "{\n  \"auto\": false,\n  \"lastCheckMs\": null\n}");
  EXPECT_EQ(to_json(*status).dump(),
            R"({"supported":true,"platform":"windows","currentVersion":"0.2.0","auto":false,"lastCheckMs":null,)"
            R"("host":"127.0.0.1","found":null})");

  // The rewrite keeps the recorded time of 42 but carries over nothing else: the unknown "extra"
  // key is gone afterwards.
  settle(R"({"lastCheckMs": 42, "auto": false, "extra": 1})");
  ASSERT_TRUE(service.set_auto(true));
  EXPECT_EQ(file(), "{\n  \"auto\": true,\n  \"lastCheckMs\": 42\n}");

  // A damaged file is replaced; a file that cannot be written is LOCAL.
  settle(R"({"auto":true,"auto":true})");
  ASSERT_TRUE(service.set_auto(false));
  EXPECT_EQ(read_update_state(service.state_path()), (UpdateSettings{false, std::nullopt}));
  std::filesystem::remove(service.state_path());
  // A directory under the file's name makes the write fail without depending on permissions, which
  // would not stop a test run as root.
  std::filesystem::create_directory(service.state_path());
  const auto refused = service.set_auto(true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, UpdateErrorCode::local);
  EXPECT_FALSE(refused.error().message.empty());
  EXPECT_TRUE(service.status().automatic == std::nullopt) << "the folder reads as the defaults";
  EXPECT_EQ(host.server.request_count(), 0u);
}

TEST_F(UpdateServiceTest, AutomaticChecksRunWhenOnAndADayOld) {
  UpdateService service = make();
  // The host offers the version already running, so each check that really runs ends as up to date
  // and the cases differ only in whether a request was made.
  host.server.set_handler(
      [&](const RecordedRequest&) { return ScriptedResponse::with(200, desktop_manifest(host, "0.2.0")); });

  // Never chosen: an automatic check is skipped and touches nothing; a manual one runs.
  EXPECT_EQ(service.check(false, kNow), UpdateCheckResult(CheckSkipped{CheckSkipped::Reason::not_enabled}));
  EXPECT_FALSE(std::filesystem::exists(service.state_path()));
  // A skipped check must not even build a downloader; the first check that runs does that.
  EXPECT_EQ(factory_calls, 0);
  EXPECT_EQ(service.check(true, kNow), UpdateCheckResult(CheckUpToDate{"0.2.0"}));
  EXPECT_EQ(service.status().last_check_ms, kNow);
  settle(R"({"auto": false, "lastCheckMs": 1})");
  EXPECT_EQ(service.check(false, kNow), UpdateCheckResult(CheckSkipped{CheckSkipped::Reason::not_enabled}));

  // A day is 86,400,000 ms. A check 86,399,999 ms ago is one millisecond too recent, and one
  // exactly 86,400,000 ms ago is old enough. A recorded time later than now also lets the check
  // run; otherwise a clock set back would block checks until it caught up.
  const struct {
    std::optional<std::uint64_t> last;
    bool runs;
  } cases[] = {
      {std::nullopt, true}, {kNow - 86'399'999, false}, {kNow - 86'400'000, true},
      {kNow + 1, true},  // the clock moved back
      {kNow, false},
  };
  for (const auto& c : cases) {
    // Each case starts from a file written directly and an empty request log, so the counts below
    // belong to this case alone.
    write_update_state(service.state_path(), {true, c.last}).value();
    host.server.clear_requests();
    const auto result = service.check(false, kNow);
    ASSERT_TRUE(result) << result.error().message;
    if (c.runs) {
      EXPECT_EQ(*result, UpdateCheckResult(CheckUpToDate{"0.2.0"}));
      EXPECT_EQ(host.server.request_count(), 1u);
      // A check that ran replaces the time with its own; a skipped one must leave the old time, or
      // repeated skips would keep pushing the next check away.
      EXPECT_EQ(read_update_state(service.state_path()), (UpdateSettings{true, kNow}));
    } else {
      EXPECT_EQ(*result, UpdateCheckResult(CheckSkipped{CheckSkipped::Reason::checked_recently}));
      EXPECT_EQ(host.server.request_count(), 0u);
      EXPECT_EQ(read_update_state(service.state_path()), (UpdateSettings{true, c.last}));
    }
  }
  EXPECT_EQ(factory_calls, 1) << "one downloader for every check";
}

TEST_F(UpdateServiceTest, ACheckFindsANewerReleaseOrSaysWhyNot) {
  UpdateService service = make();
  host.server.enqueue(ScriptedResponse::with(200, desktop_manifest(host, "0.3.0")));
  auto result = service.check(true, kNow);
  ASSERT_TRUE(result) << result.error().message;
  // A reference into `result`, used until the end of the test, so `result` must not be assigned
  // again.
  const auto& found = std::get<CheckAvailable>(*result).update;
  EXPECT_EQ(found.version, "0.3.0");
  EXPECT_EQ(service.status().found, found);
  EXPECT_EQ(host.server.requests().at(0).target, "/updates/latest.json");

  // One byte more than 64 KiB, to go just past the size the service accepts for a manifest.
  const std::string too_big(65'537, ' ');
  // Each answer fails at a different stage: the status code, the size limit, the JSON syntax, and
  // last the content, where a newer version without a build for this platform is an error and not
  // a release found.
  const struct {
    ScriptedResponse answer;
    UpdateError error;
  } failures[] = {
      {ScriptedResponse::with(302, "", {{"Location", host.url("/elsewhere")}}),
       UpdateError(UpdateErrorCode::http, "The update server answered 302")},
      {ScriptedResponse::with(404, "missing"), UpdateError(UpdateErrorCode::http, "The update server answered 404")},
      {ScriptedResponse::with(200, too_big),
       UpdateError(UpdateErrorCode::too_large, "The download is larger than expected")},
      {ScriptedResponse::with(200, "{"), invalid_manifest("JSON")},
      {ScriptedResponse::with(200, R"({"version":"0.4.0","platforms":{}})"), invalid_manifest("no Windows build")},
  };
  for (const auto& failure : failures) {
    host.server.clear_requests();
    host.server.enqueue(failure.answer);
    // The time differs from the first check's kNow, so finding kNow + 7 in the status proves that
    // the failed check wrote it.
    EXPECT_EQ(service.check(true, kNow + 7), std::unexpected(failure.error));
    EXPECT_EQ(host.server.request_count(), 1u) << "no request for a redirect's target";
    EXPECT_EQ(service.last_found(), found) << "errors keep the release found";
    EXPECT_EQ(service.status().last_check_ms, kNow + 7) << "the start is recorded whatever the fetch gives";
  }

  // Unlike an error, a valid answer without a newer version clears the release found earlier.
  host.server.enqueue(ScriptedResponse::with(200, desktop_manifest(host, "0.2.0")));
  EXPECT_EQ(service.check(true, kNow), UpdateCheckResult(CheckUpToDate{"0.2.0"}));
  EXPECT_EQ(service.status().found, std::nullopt);
  // An older release counts as up to date too, and the result names the running version, not the
  // one offered.
  host.server.enqueue(ScriptedResponse::with(200, desktop_manifest(host, "0.1.9")));
  EXPECT_EQ(service.check(true, kNow), UpdateCheckResult(CheckUpToDate{"0.2.0"}));
}

TEST_F(UpdateServiceTest, AnUnreachableHostStillRecordsTheCheck) {
  std::string address;
  {
    // Starting a host and letting it go out of scope yields a well-formed address where nothing
    // listens any more, so the connection itself fails.
    FakeUpdateHost gone;
    address = gone.address();
  }
  UpdateService service(parse_update_base(address, false), UpdatePlatform::windows, "0.2.0", data.path(),
                        [] { return FakeUpdateHost::downloader(); });
  // Needed because the checks below are automatic ones, which are skipped until the setting is on.
  ASSERT_TRUE(service.set_auto(true));
  const auto result = service.check(false, kNow);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, UpdateErrorCode::offline);
  EXPECT_TRUE(result.error().message.starts_with("Couldn't reach the update server: ")) << result.error().message;
  EXPECT_EQ(service.status().last_check_ms, kNow);
  // The failed attempt counts for the one-day rule, so an offline machine does not try again one
  // second later.
  EXPECT_EQ(service.check(false, kNow + 1000), UpdateCheckResult(CheckSkipped{CheckSkipped::Reason::checked_recently}));
}

TEST_F(UpdateServiceTest, OneCheckAtATimeWhileTheStatusStillAnswers) {
  UpdateService service = make();
  std::mutex mutex;
  std::condition_variable changed;
  bool arrived = false;
  bool release = false;
  // Holds the first check inside its request. The wait gives up the mutex while it blocks, which
  // lets the test thread take it to read `arrived` and later to set `release`.
  host.server.set_handler([&](const RecordedRequest&) {
    std::unique_lock lock(mutex);
    arrived = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return ScriptedResponse::with(200, desktop_manifest(host, "0.3.0"));
  });
  auto first = std::async(std::launch::async, [&] { return service.check(true, kNow); });
  {
    std::unique_lock lock(mutex);
    // Only once the request has reached the host is the first check certain to be running; without
    // this wait the second check could start first and the busy answer would depend on timing.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived; }));
  }
  EXPECT_EQ(service.check(true, kNow),
            std::unexpected(UpdateError(UpdateErrorCode::busy, "An update check is already running")));
  EXPECT_EQ(service.status().last_check_ms, kNow) << "status answers while the check waits";
  // Changes the file while the check is in flight. The check must not later write back the
  // settings it read at its start, or this switch would be lost.
  EXPECT_TRUE(service.set_auto(true));
  {
    // Set under the mutex, so the handler cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(first.get());
  EXPECT_EQ(service.status().automatic, true) << "the check kept the switch made meanwhile";
  // `release` stays true, so the handler answers this check without blocking.
  EXPECT_TRUE(service.check(true, kNow)) << "a later check proceeds";
}

TEST_F(UpdateServiceTest, WithoutAnAddressOrPlatformNothingIsChecked) {
  UpdateService no_address(parse_update_base("not an address", false), UpdatePlatform::windows, "0.2.0", data.path(),
                           [] { return FakeUpdateHost::downloader(); });
  EXPECT_EQ(to_json(no_address.status()).dump(),
            R"({"supported":false,"platform":"windows","currentVersion":"0.2.0","auto":null,"lastCheckMs":null,)"
            R"("host":null,"found":null})");
  const auto unsupported =
      std::unexpected(UpdateError(UpdateErrorCode::unsupported, "In-app updates are not available in this build"));
  EXPECT_EQ(no_address.check(true, kNow), unsupported);
  UpdateService other = make(UpdatePlatform::other);
  EXPECT_FALSE(other.status().supported);
  // This is an automatic check with the setting never chosen, yet the answer is unsupported and
  // not a skip: support is decided before the settings.
  EXPECT_EQ(other.check(false, kNow), unsupported);
  EXPECT_FALSE(std::filesystem::exists(other.state_path()));
  EXPECT_EQ(factory_calls, 0);
}

TEST_F(UpdateServiceTest, AndroidNeedsAGreaterVersionCodeToo) {
  UpdateService service = make(UpdatePlatform::android);
  // The Android form is flat: one package with its hash and size, and a version code beside the
  // version. Only the version and the code vary here.
  auto manifest = [&](std::string_view version, std::uint64_t code) {
    return Json{{"version", version},
                {"versionCode", code},
                {"url", host.url("/c.apk")},
                {"sha256", std::string(64, 'b')},
                {"size", 100}}
        .dump();
  };
  // The running 0.2.0 has code 2000, so a newer version with an equal code is not offered. Code
  // 3000 with the same version is, and 0.1.0 with code 9000 is not: both numbers have to be
  // greater.
  host.server.enqueue(ScriptedResponse::with(200, manifest("0.3.0", 2000)));
  EXPECT_EQ(service.check(true, kNow), UpdateCheckResult(CheckUpToDate{"0.2.0"}));
  EXPECT_EQ(host.server.requests().at(0).target, "/updates/android.json");
  host.server.enqueue(ScriptedResponse::with(200, manifest("0.3.0", 3000)));
  EXPECT_TRUE(std::holds_alternative<CheckAvailable>(*service.check(true, kNow)));
  host.server.enqueue(ScriptedResponse::with(200, manifest("0.1.0", 9000)));
  EXPECT_EQ(service.check(true, kNow), UpdateCheckResult(CheckUpToDate{"0.2.0"}));
}

}  // namespace
}  // namespace corvane::update
