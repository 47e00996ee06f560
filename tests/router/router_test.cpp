/*
 * Drives a CommandRouter the way a caller would and checks which names it takes, what it refuses
 * before a command's body runs, and how results and failures turn into responses. The router tests
 * build a router of their own, register small bodies that echo, throw or block, and mostly send
 * requests through call, which turns the answer callback into a blocking wait. State written by a
 * body is read only after its answer has arrived, because bodies run away from the calling thread.
 * The media resolver at the end is process-wide instead, so its test has to put it back.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <future>
#include <latch>
#include <stdexcept>

#include "commands/args.hpp"
#include "commands/router.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Routes one request and waits for its answer.
std::optional<CommandResponse> call(CommandRouter& router, std::string name, std::string body = "{}",
                                    std::map<std::string, std::string> headers = {}) {
  // Shared with the callback, so that an answer arriving after the wait below has given up still
  // finds a live promise.
  auto answer = std::make_shared<std::promise<CommandResponse>>();
  auto future = answer->get_future();
  // A false return means the name was not routed. That becomes nullopt, which keeps it apart from
  // a command that was routed and failed, since a failure still has a response.
  if (!router.route_command(std::move(name), std::move(body), std::move(headers),
                            [answer](CommandResponse response) { answer->set_value(std::move(response)); }))
    return std::nullopt;
  // Generous: the sanitizer build walks hostile bodies slowly on a loaded machine.
  if (future.wait_for(60s) != std::future_status::ready) throw std::runtime_error("no answer");
  return future.get();
}

// Sends back what the router handed over, so a test can compare name and parsed arguments in one
// string. The texts expected from it put name before args, which needs Json to keep insertion
// order; sorted keys would swap them.
CommandBody echo_body() {
  return [](CommandContext&, const CommandRequest& request) -> CommandResult {
    return CommandReply::of_json(Json{{"name", request.name}, {"args", request.args}});
  };
}

TEST(CommandNames, TableHasFortyOneDistinctNamesBetweenEightAndTwentyEightBytes) {
  const auto names = command_names();
  ASSERT_EQ(names.size(), 41u);
  // Duplicates collapse in the set, so a repeated name would leave it smaller than 41 even when
  // the table's own size is right.
  std::set<std::string_view> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), 41u);
  for (const auto name : names) {
    EXPECT_GE(name.size(), 8u) << name;
    EXPECT_LE(name.size(), 28u) << name;
    EXPECT_TRUE(is_command_name(name)) << name;
  }
}

TEST(CommandNames, MatchIsExactBytes) {
  struct Case {
    std::string name;
    bool matches;
  };
  // The two matching names have 8 and 28 bytes, the ends of the allowed range, so the 7 and 29
  // byte entries sit just outside it. The others keep a plausible length but change case, add
  // blanks or add a control character. The explicit length 9 keeps the NUL in the string; without
  // it the text would end there and equal the valid sync_now.
  const std::vector<Case> cases = {
      {"sync_now", true},
      {"update_open_install_settings", true},
      {"Sync_now", false},
      {"Update_open_install_settings", false},
      {"sync_now ", false},
      {"update_open_install_settings ", false},
      {"sync_nowx", false},
      {"update_open_install_settingsx", false},  // 29 bytes
      {"sync_no", false},                        // 7 bytes
      {" sync_now", false},
      {"vault_open\n", false},
      {std::string("sync_now\0", 9), false},
      {"", false},
      {"SYNC_NOW", false},
  };
  for (const auto& entry : cases) EXPECT_EQ(is_command_name(entry.name), entry.matches) << entry.name;
}

TEST(CommandRouter, RefusesRegisteringNamesOutsideTheTableOrTwice) {
  CommandRouter router;
  EXPECT_THROW(router.add("vault_delete_all", ErrorFamily::vault, echo_body()), std::logic_error);
  router.add("vault_stat", ErrorFamily::vault, echo_body());
  // The second registration throws even though family and body are the same as before, so a repeat
  // is never taken as a replacement.
  EXPECT_THROW(router.add("vault_stat", ErrorFamily::vault, echo_body()), std::logic_error);
}

TEST(CommandRouter, RoutesOnlyRegisteredTableNames) {
  CommandRouter router;
  router.add("sync_now", ErrorFamily::sync, echo_body());
  router.add("update_open_install_settings", ErrorFamily::update, echo_body());

  auto answer = call(router, "sync_now", R"({"syncVaultId":"v1"})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->content_type, "application/json");
  EXPECT_EQ(answer->body, R"({"name":"sync_now","args":{"syncVaultId":"v1"}})");
  EXPECT_TRUE(call(router, "update_open_install_settings"));

  // The first three are near misses of a registered name. The name vault_stat is in the table but
  // was not added to this router, so being in the table is not enough to be routed.
  for (std::string name : {"Sync_now", "sync_now ", "sync_nowx", "vault_stat", "no_such_command"})
    EXPECT_FALSE(call(router, name)) << name;
  // Refused requests must not stay counted as in flight, or this wait would run out.
  EXPECT_TRUE(router.wait_idle(1s));
}

TEST(CommandRouter, NotFoundIsAPlainRefusalNamingTheCommand) {
  const auto response = CommandRouter::not_found("vault_explode");
  EXPECT_EQ(response.status, 404);
  // Only the first ten characters are compared, the length of "text/plain", so a parameter such as
  // a charset may follow.
  EXPECT_EQ(response.content_type.substr(0, 10), "text/plain");
  EXPECT_EQ(response.body, "Command vault_explode not found");
}

TEST(CommandRouter, BadBodiesAreRefusedBeforeTheBodyRuns) {
  CommandRouter router;
  // Atomic because the body increments it on another thread than the one that checks it.
  std::atomic<int> runs = 0;
  router.add("vault_stat", ErrorFamily::vault, [&](CommandContext&, const CommandRequest&) -> CommandResult {
    ++runs;
    return CommandReply::of_json(nullptr);
  });
  struct Case {
    std::string body;
    std::string text;
  };
  // Each text is the start of the expected answer, not all of it, so the parser may add detail
  // after it. The last two bodies look like ordinary objects: one names rootId twice, where
  // keeping either value would hide the other, and one holds the byte 0xFF, which is not valid
  // UTF-8.
  const std::vector<Case> cases = {
      {"{", "invalid args for command `vault_stat`: the request body is not valid JSON"},
      {"[1,2]", "invalid args for command `vault_stat`: the request body must be a JSON object of named arguments"},
      {"\"rootId\"", "invalid args for command `vault_stat`: the request body must be a JSON object"},
      {R"({"rootId":"a","rootId":"b"})", "invalid args for command `vault_stat`: the request body repeats a key"},
      {"{\"rootId\":\"\xff\"}", "invalid args for command `vault_stat`: the request body is not valid JSON"},
  };
  for (const auto& entry : cases) {
    const auto answer = call(router, "vault_stat", entry.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << entry.body;
    EXPECT_EQ(answer->content_type.substr(0, 10), "text/plain");
    EXPECT_EQ(answer->body.substr(0, entry.text.size()), entry.text) << answer->body;
  }
  EXPECT_EQ(runs.load(), 0);

  // A hostile nesting depth is refused before anything walks it recursively.
  for (const auto& body : {std::string(200000, '[') + std::string(200000, ']'),
                           "{\"patch\":" + std::string(129, '[') + std::string(129, ']') + "}"}) {
    const auto deep = call(router, "vault_stat", body);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->status, 400);
    // The failure message is cut to 200 characters so that a very long answer cannot flood the
    // test log.
    EXPECT_NE(deep->body.find("nests more than 128 levels deep"), std::string::npos) << deep->body.substr(0, 200);
  }
  EXPECT_EQ(runs.load(), 0);
  // The object counts as a level too: 1 + 127 arrays makes 128 and is let through, while 1 + 129
  // makes 130 and was refused above. That the call is answered shows only that it was routed; the
  // counter shows that the body ran.
  ASSERT_TRUE(call(router, "vault_stat", "{\"patch\":" + std::string(127, '[') + std::string(127, ']') + "}"));
  EXPECT_EQ(runs.load(), 1);
  // Back to zero, so that the next check counts the empty body's run alone.
  runs = 0;

  // An empty body is a call without arguments.
  ASSERT_TRUE(call(router, "vault_stat", ""));
  EXPECT_EQ(runs.load(), 1);
}

TEST(CommandRouter, RawBodyCommandReceivesBytesAndHeadersUntouched) {
  CommandRouter router;
  CommandRequest seen;
  router.add("vault_write_bytes", ErrorFamily::vault,
             [&](CommandContext&, const CommandRequest& request) -> CommandResult {
               // Copied, so that the request can be examined after the body has returned. The test
               // reads it only once call has the answer, which orders this write before those
               // reads.
               seen = request;
               return CommandReply::of_json(nullptr);
             });
  // The explicit length is needed because the first byte is NUL, which would otherwise give an
  // empty string. The count is 2 bytes plus the 9 of "{not json". These bytes would be refused as
  // JSON for an ordinary command.
  const std::string bytes("\x00\xff{not json", 11);
  const auto answer = call(router, "vault_write_bytes", bytes, {{"x-corvane-path", "a%20b.png"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "null");
  EXPECT_EQ(seen.body, bytes);
  // The arguments are an empty object, not null, although nothing was parsed.
  EXPECT_EQ(seen.args, Json::object());
  // The percent escape arrives as sent; decoding it is left to the command.
  EXPECT_EQ(seen.headers.at("x-corvane-path"), "a%20b.png");
}

TEST(CommandRouter, FailuresKeepTheirFamilyRecord) {
  CommandRouter router;
  router.add("vault_read_text", ErrorFamily::vault, [](CommandContext& context, const CommandRequest&) {
    return context.run_blocking([]() -> CommandResult { throw std::runtime_error("disk on fire"); });
  });
  router.add("sync_now", ErrorFamily::sync, [](CommandContext& context, const CommandRequest&) {
    // Thrown without a std::exception, so there is no message to pass on and the answer has to use
    // a fixed text.
    return context.run_blocking([]() -> CommandResult { throw 42; });
  });
  // Throws in the body itself rather than inside run_blocking; both ways must end in the same kind
  // of record.
  router.add("update_check", ErrorFamily::update, [](CommandContext&, const CommandRequest&) -> CommandResult {
    throw std::runtime_error("out of memory");
  });
  router.add("vault_stat", ErrorFamily::vault, [](CommandContext&, const CommandRequest&) -> CommandResult {
    return std::unexpected(CommandFailure{Json{{"code", "NOT_FOUND"}, {"message", "Not found"}, {"path", ""}}});
  });

  struct Case {
    std::string name;
    std::string body;
  };
  // For an exception the family picks the code: vault gives IO, sync and update give LOCAL. A
  // failure that the body returns keeps its own record unchanged, down to the empty path.
  const std::vector<Case> cases = {
      {"vault_read_text", R"({"code":"IO","message":"Background task failed: disk on fire"})"},
      {"sync_now", R"({"code":"LOCAL","message":"Background task failed: the task failed with an unknown error"})"},
      {"update_check", R"({"code":"LOCAL","message":"Background task failed: out of memory"})"},
      {"vault_stat", R"({"code":"NOT_FOUND","message":"Not found","path":""})"},
  };
  for (const auto& entry : cases) {
    const auto answer = call(router, entry.name);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << entry.name;
    EXPECT_EQ(answer->content_type, "application/json");
    EXPECT_EQ(answer->body, entry.body);
  }
}

TEST(CommandRouter, AnswersThatCannotBecomeJsonAreRefusedWithTheConversionText) {
  CommandRouter router;
  router.add("vault_list", ErrorFamily::vault, [](CommandContext&, const CommandRequest&) -> CommandResult {
    // The byte 0xFF is accepted when the value is built and fails only when it is written out as
    // text. By then the body has succeeded, so the answer is a 500 instead of the 400 used for a
    // command's own failures.
    return CommandReply::of_json(Json{{"path", std::string("bad\xff")}});
  });
  router.add("vault_read_bytes", ErrorFamily::vault, [](CommandContext&, const CommandRequest&) -> CommandResult {
    return CommandReply::of_bytes(std::string("\x00\x01\xfe", 3));
  });
  const auto bad = call(router, "vault_list");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 500);
  EXPECT_NE(bad->body.find("invalid UTF-8"), std::string::npos) << bad->body;

  const auto bytes = call(router, "vault_read_bytes");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->content_type, "application/octet-stream");
  EXPECT_EQ(bytes->body, std::string("\x00\x01\xfe", 3));
}

TEST(CommandRouter, RequestsOfTheSameCommandRunTogether) {
  CommandRouter router;
  // Each body waits for the other: if the router ran them one after another,
  // neither would ever get past the barrier.
  std::barrier meet(2);
  // The wait sits inside run_blocking, so two blocking tasks must be able to run at once as well.
  router.add("vault_read_text", ErrorFamily::vault, [&](CommandContext& context, const CommandRequest&) {
    return context.run_blocking([&]() -> CommandResult {
      meet.arrive_and_wait();
      return CommandReply::of_json("done");
    });
  });
  std::promise<CommandResponse> first, second;
  ASSERT_TRUE(router.route_command("vault_read_text", "{}", {}, [&](CommandResponse r) { first.set_value(r); }));
  ASSERT_TRUE(router.route_command("vault_read_text", "{}", {}, [&](CommandResponse r) { second.set_value(r); }));
  auto a = first.get_future();
  auto b = second.get_future();
  ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(a.get().body, "\"done\"");
  EXPECT_EQ(b.get().body, "\"done\"");
  EXPECT_TRUE(router.wait_idle(1s));
}

TEST(CommandRouter, InFlightCountsUntilTheAnswer) {
  CommandRouter router;
  std::promise<void> release;
  // A shared future can be copied into the body and waited on there.
  auto released = release.get_future().share();
  router.add("vault_watch_stop", ErrorFamily::vault,
             [released](CommandContext&, const CommandRequest&) -> CommandResult {
               released.wait();
               return CommandReply::of_json(nullptr);
             });
  std::promise<void> answered;
  ASSERT_TRUE(router.route_command("vault_watch_stop", "{}", {}, [&](CommandResponse) { answered.set_value(); }));
  // The body is still held at released.wait(), so the count cannot have dropped yet and the short
  // wait below has to time out.
  EXPECT_EQ(router.in_flight(), 1u);
  EXPECT_FALSE(router.wait_idle(50ms));
  release.set_value();
  answered.get_future().wait();
  // Waits before reading the count, since the callback having been called does not prove that the
  // count has already gone down.
  EXPECT_TRUE(router.wait_idle(5s));
  EXPECT_EQ(router.in_flight(), 0u);
}

TEST(CommandRouter, EventsGoToTheInstalledSink) {
  CommandRouter router;
  std::vector<std::pair<std::string, Json>> delivered;
  std::mutex delivered_mutex;
  // The sink is called from the command's body and later from the test itself, hence the lock. Its
  // return value travels back through emit, which is why the answer below is "true".
  router.set_event_sink([&](std::string_view event, const Json& payload) {
    std::lock_guard lock(delivered_mutex);
    delivered.emplace_back(std::string(event), payload);
    return true;
  });
  EventSink kept;
  router.add("vault_watch_start", ErrorFamily::vault,
             [&](CommandContext& context, const CommandRequest&) -> CommandResult {
               // Kept past the end of the command: events sent through it later, outside a
               // request, must still reach the installed sink.
               kept = context.event_sink();
               return CommandReply::of_json(context.emit("vault://fs", Json{{"n", 1}}));
             });
  const auto answer = call(router, "vault_watch_start");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "true");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept("vault://fs", Json{{"n", 2}}));
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].first, "vault://fs");
  EXPECT_EQ(delivered[1].second["n"], 2);
}

TEST(MediaResolver, RefusesEverythingUntilInstalled) {
  EXPECT_FALSE(resolve_media_path("/tmp/a.png"));
  set_media_resolver([](std::string_view path) -> std::optional<std::filesystem::path> {
    if (path == "/vault/a.png") return std::filesystem::path(path);
    return std::nullopt;
  });
  EXPECT_EQ(resolve_media_path("/vault/a.png"), std::filesystem::path("/vault/a.png"));
  EXPECT_FALSE(resolve_media_path("/etc/passwd"));
  // Passing null takes the resolver out again, so the path that was just allowed is refused and
  // later tests start without one.
  set_media_resolver(nullptr);
  EXPECT_FALSE(resolve_media_path("/vault/a.png"));
}

}  // namespace
}  // namespace corvane
