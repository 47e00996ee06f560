/*
 * Sends the update commands through a CommandRouter and compares their JSON replies. A command
 * reaches an UpdateService, which reads a manifest and a package from a fake host on loopback; an
 * install then replaces a file in a temporary folder and calls a restart hook that only counts.
 * Replies return through a promise, while progress arrives as events in a list guarded by a mutex.
 * A check has to find a release before an install will start, and the first test walks through
 * that order.
 */
#include "update/commands.hpp"

#include <gtest/gtest.h>

#include <future>

#include "update/fake_update_host.hpp"
#include "update/manifest.hpp"
#include "update/test_signing.hpp"

namespace corvane::update {
namespace {

using corvane::testing::FakeUpdateHost;
using corvane::testing::RecordedRequest;
using corvane::testing::ScriptedResponse;

struct Reply {
  int status = 0;
  std::string body;
};

// A router with the update commands over a fake host, a data folder and an
// executable of its own to replace.
class UpdateCommands : public ::testing::Test {
 protected:
  // Builds the release first and the service after it: the key signs the staged package, the
  // handler puts that signature into the manifest, and the install context gets the matching
  // public key.
  UpdateCommands() {
    key = corvane::testing::make_signing_key(keys / "key");
    app.write("corvane", "old");
    staging.write("package", "new program");
    // The signature covers the staged "new program", the same 11 bytes the handler serves as
    // /p/corvane. Changing one text without the other would make the install fail its signature
    // check.
    signature = corvane::testing::base64(corvane::testing::minisig_text(key, staging / "package"));
    host.server.set_handler([this](const RecordedRequest& request) {
      if (request.target == "/updates/latest.json") {
        return ScriptedResponse::with(200, R"({"version":"0.3.0","notes":"Faster","platforms":{")" +
                                               std::string(kManifestPlatformKey) + R"(":{"signature":")" + signature +
                                               R"(","url":")" + host.url("/p/corvane") + R"("}}})");
      }
      if (request.target == "/p/corvane") return ScriptedResponse::with(200, "new program");
      return ScriptedResponse::with(404);
    });
    // The running version 0.2.0 is lower than the offered 0.3.0, so a check finds an update. The
    // downloader comes from the fake host because it must trust the test CA.
    service = std::make_shared<UpdateService>(host.origin(), UpdatePlatform::windows, "0.2.0", data.path(),
                                              [] { return FakeUpdateHost::downloader(); });
    InstallContext install;
    install.update_address = host.address();
    install.public_key = key.setting;
    install.install_path = app / "corvane";
    install.arguments = {"corvane"};
    // Counts instead of restarting, since a real restart would replace the test process itself.
    install.restart = [this](const std::filesystem::path&,
                             const std::vector<std::string>&) -> std::expected<void, std::string> {
      restarts.fetch_add(1);
      return {};
    };
    register_update_commands(router, service, std::move(install));
    // Events may come from a thread other than the test's, hence the lock here and where the list
    // is read.
    router.set_event_sink([this](std::string_view event, const Json& payload) {
      std::lock_guard lock(events_mutex);
      events.emplace_back(std::string(event), payload.dump());
      return true;
    });
  }

  // Routes one command and waits up to 60 seconds for its answer. The callback shares ownership of
  // the promise, so the promise stays valid if the answer comes after route_command has returned.
  Reply call(std::string name, std::string body = "{}") {
    auto answer = std::make_shared<std::promise<CommandResponse>>();
    auto future = answer->get_future();
    EXPECT_TRUE(router.route_command(std::move(name), std::move(body), {},
                                     [answer](CommandResponse response) { answer->set_value(std::move(response)); }));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto response = future.get();
    return Reply{response.status, response.body};
  }

  corvane::testing::TempDir keys;
  // Holds updates.json, the saved settings of the service; the program to be replaced lives apart
  // from it in app.
  corvane::testing::TempDir data;
  corvane::testing::TempDir app;
  corvane::testing::TempDir staging;
  corvane::testing::TestSigningKey key;
  std::string signature;
  FakeUpdateHost host;
  std::shared_ptr<UpdateService> service;
  std::atomic<int> restarts{0};
  std::mutex events_mutex;
  std::vector<std::pair<std::string, std::string>> events;
  CommandRouter router;  // last: destroyed first, so no command outlives what it uses
};

TEST_F(UpdateCommands, StatusCheckAndInstallAnswerThePage) {
  // Before any choice or check, auto is null rather than false, and lastCheckMs and found are null
  // too.
  auto reply = call("update_status");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            R"({"supported":true,"platform":"windows","currentVersion":"0.2.0","auto":null,"lastCheckMs":null,)"
            R"("host":"127.0.0.1","found":null})");

  // A check that is not manual needs auto to be on. It is skipped here, and the request count
  // shows that the host was not contacted.
  reply = call("update_check", R"({"manual":false})");
  EXPECT_EQ(reply.body, R"({"result":"skipped","reason":"not-enabled"})");
  EXPECT_EQ(host.server.request_count(), 0u);

  reply = call("update_install");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, R"({"code":"NO_UPDATE","message":"Check for updates first"})");

  // A manual check runs although auto is unset. The manifest has no date, so pubDate is null, and
  // the found release is then part of the status.
  reply = call("update_check", R"({"manual":true})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"result":"available","update":{"version":"0.3.0","notes":"Faster","pubDate":null,)"
                        R"("payload":{"kind":"windows","url":")" +
                            host.url("/p/corvane") + R"(","signature":")" + signature + R"("}}})");
  EXPECT_NE(call("update_status").body.find(R"("found":{"version":"0.3.0")"), std::string::npos);

  reply = call("update_set_auto", R"({"enabled":true})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find(R"("auto":true,"lastCheckMs":)"), std::string::npos) << reply.body;
  // Position 0 means the file starts with this indented text. The comparison stops before the
  // time, which differs from run to run.
  EXPECT_EQ(data.read("updates.json").find("{\n  \"auto\": true,\n  \"lastCheckMs\": "), 0u);

  reply = call("update_install");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"state":"installerOpened"})");
  EXPECT_EQ(app.read("corvane"), "new program");
  EXPECT_EQ(restarts.load(), 1);
  std::lock_guard lock(events_mutex);
  ASSERT_FALSE(events.empty());
  // The last event reports the whole package, 11 of 11 bytes.
  EXPECT_EQ(events.back(),
            (std::pair<std::string, std::string>("update://progress", R"({"downloaded":11,"total":11})")));
}

TEST_F(UpdateCommands, RefusalsAreUpdateRecordsOrTheRoutersOwnText) {
  auto reply = call("update_open_install_settings");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, R"({"code":"UNSUPPORTED","message":"Only used on Android"})");

  // Arguments that are missing or of the wrong type are refused with text that names the command.
  // Such a reply has no "code" key, which sets it apart from the update records above and below.
  for (const auto& [name, body] :
       std::vector<std::pair<std::string, std::string>>{{"update_set_auto", "{}"},
                                                        {"update_set_auto", R"({"enabled":"yes"})"},
                                                        {"update_check", R"({"manual":1})"}}) {
    reply = call(name, body);
    EXPECT_NE(reply.status, 200) << name;
    EXPECT_NE(reply.body.find(name), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("\"code\""), std::string::npos) << "not an update record: " << reply.body;
  }
  // The refused update_set_auto calls must not have saved a setting.
  EXPECT_FALSE(std::filesystem::exists(data / "updates.json"));

  // The new handler answers 503 to every request, so the check fails at the manifest and the
  // status ends up in the message.
  host.server.set_handler([](const RecordedRequest&) { return ScriptedResponse::with(503); });
  reply = call("update_check", R"({"manual":true})");
  EXPECT_EQ(reply.body, R"({"code":"HTTP","message":"The update server answered 503"})");
}

}  // namespace
}  // namespace corvane::update
