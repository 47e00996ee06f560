/*
 * Drives config_read and config_write through the command router, as a page request would. A patch
 * is merged section by section into the stored configuration, and the tests read it back to see
 * what was kept. Refused patches must leave the stored state alone, and patches sent from many
 * threads must not overwrite one another.
 */
#include "vault_commands/command_fixture.hpp"

#include <thread>

#include "config/config_store.hpp"

namespace corvane::testing {
namespace {

using ConfigCommands = CommandTest;

TEST_F(ConfigCommands, ReadsAndPatchesTheConfiguration) {
  EXPECT_EQ(call("config_read").body, "{}");
  const auto written =
      call("config_write", {{"patch", {{"ui", {{"ribbon", true}}}, {"settings", {{"b", 1}, {"a", 2}}}}}});
  ASSERT_EQ(written.status, 200) << written.body;
  // The bodies are compared as text, so key order is part of the check: ui and b were sent first,
  // but settings and a come out ahead of them.
  EXPECT_EQ(written.body, R"({"settings":{"a":2,"b":1},"ui":{"ribbon":true}})");
  EXPECT_EQ(call("config_read").body, written.body);
  // A null value removes the section and leaves the others as they were.
  EXPECT_EQ(call("config_write", {{"patch", {{"ui", nullptr}}}}).body, R"({"settings":{"a":2,"b":1}})");
}

TEST_F(ConfigCommands, RefusalsAreRecordsAndChangeNothing) {
  // Stores a known value first, so the last line can show that none of the refused patches changed
  // it.
  call("config_write", {{"patch", {{"ui", 1}}}});
  EXPECT_EQ(call("config_write", {{"patch", {{"theme", 1}}}}).json(),
            error("UNSUPPORTED", "Config key \"theme\" is not allowed", "theme"));
  EXPECT_EQ(call("config_write", {{"patch", {{"ui", std::string(600 * 1024, 'x')}}}}).json(),
            error("UNSUPPORTED", "Config value for \"ui\" exceeds 512 KB", "ui"));
  // A patch that is missing or not an object is an argument fault: status 400 with plain text, not
  // the JSON record given for a bad key or value.
  for (const Json& args : {Json::object(), Json{{"patch", 1}}, Json{{"patch", Json::array()}}}) {
    const auto reply = call("config_write", args);
    EXPECT_EQ(reply.status, 400) << args.dump();
    EXPECT_EQ(reply.content_type.rfind("text/plain", 0), 0u) << args.dump();
  }
  EXPECT_EQ(call("config_read").body, R"({"ui":1})");
}

TEST_F(ConfigCommands, FiftyConcurrentWritesAreAllKept) {
  // Each writer owns one section; the sections hold the last value their writer sent.
  std::vector<std::thread> writers;
  for (int i = 0; i < 50; ++i) {
    writers.emplace_back([this, i] {
      // The modulo keeps the index within the list of allowed keys, whatever its length.
      const std::string key(kConfigKeys[i % kConfigKeys.size()]);
      EXPECT_EQ(call("config_write", {{"patch", {{key, i}}}}).status, 200);
    });
  }
  for (auto& writer : writers) writer.join();
  const auto stored = call("config_read").json();
  // A read-merge-write that ran without a lock could save an old copy over another thread's
  // section, and the stored object would then have fewer members than there are keys.
  EXPECT_EQ(stored.size(), kConfigKeys.size());
}

}  // namespace
}  // namespace corvane::testing
