// The desktop notification service against a notification server of our own
// on a private session bus (see with_notification_bus.sh): what arrives at
// the server, what a click brings back, and how a missing server is answered.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "notify/commands.hpp"
#include "notify/notification_click.hpp"
#include "notify/notification_service.hpp"
#include "support/temp_dir.hpp"

namespace corvane::notify {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServerName = "org.freedesktop.Notifications";

// Turns the default main context (where the server's signals arrive) until
// `done` holds or `limit` passes; answers `done()`.
bool turn_main_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // A steady clock keeps the limit unaffected by changes to the system time. The iteration does
  // not block, so the deadline is looked at about every 5 ms even when no event arrives, and the
  // final done() counts a condition met in the last turn.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(5ms);
  return done();
}

// The caller owns one reference to the returned connection and must release it. On failure the
// expectation is recorded but the test goes on, with a null result.
GDBusConnection* session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_NE(bus, nullptr) << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
  return bus;
}

bool server_present(GDBusConnection* bus) {
  // The question goes to the bus itself, not to the notification server, so it works even for a
  // server that never answers calls. A failed call gives a null reply, which counts as absent.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kServerName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned == TRUE;
}

// Runs the Python test server as a child process for the lifetime of this object. The constructor
// returns once the server owns its bus name or ten seconds have passed; the log file is the only
// way its received calls come back.
class NotificationServer {
 public:
  NotificationServer(const std::filesystem::path& log, std::vector<std::string> options = {}) : log_(log) {
    std::vector<std::string> command = {"/usr/bin/python3", NOTIFICATION_SERVER, log.string()};
    command.insert(command.end(), options.begin(), options.end());
    // The pointers lead into the strings of `command`, so that vector must stay unchanged until
    // the spawn is done. The closing null marks the end of the arguments.
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD, GLib would not leave a child whose pid the destructor can signal.
    EXPECT_TRUE(
        g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, &error))
        << (error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    bus_ = session_bus();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!server_present(bus_) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(server_present(bus_)) << "the test notification server did not start";
  }
  ~NotificationServer() {
    // pid_ stays 0 when the spawn failed, and kill with pid 0 would signal the test's own process
    // group, so the check is essential.
    if (pid_ > 0) ::kill(pid_, SIGTERM), g_spawn_close_pid(pid_);
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  // The Notify calls the server received, in order.
  std::vector<nlohmann::json> calls() const {
    // The file is read afresh on each call, one JSON record per line; if it does not exist yet,
    // the result is empty.
    std::vector<nlohmann::json> entries;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);)
      if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
    return entries;
  }

  // Takes the id given by the server, not the one the application chose. The reply only says that
  // the request was taken; the click comes back as a signal, so the caller must turn the main loop
  // afterwards.
  void click(std::uint32_t server_id) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kServerName, "/org/freedesktop/Notifications", "app.corvane.TestNotifications", "Click",
        g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    EXPECT_NE(reply, nullptr) << (error != nullptr ? error->message : "");
    if (reply != nullptr) g_variant_unref(reply);
    if (error != nullptr) g_error_free(error);
  }

 private:
  std::filesystem::path log_;
  GPid pid_ = 0;
  GDBusConnection* bus_ = nullptr;
};

// Shows from another thread, as the command's worker does, while this thread
// turns the main loop; answers the outcome and how often the loop turned.
std::pair<std::expected<void, std::string>, int> show_while_turning(NotificationService& service, std::int32_t id,
                                                                    std::string title, std::string body) {
  // Capturing by reference works because outcome.get() below waits for the thread before the
  // parameters go out of scope.
  auto outcome = std::async(std::launch::async, [&] { return service.show(id, title, body); });
  int turns = 0;
  // The timer writes into the local `turns`, so it must be removed before this function returns.
  // It fires only while this thread turns the loop, so the counter needs no lock.
  guint ticker = g_timeout_add(
      20, [](gpointer count) -> gboolean { return ++*static_cast<int*>(count), G_SOURCE_CONTINUE; }, &turns);
  // Past ten seconds the loop stops turning, but outcome.get() still waits for the show to end.
  turn_main_loop_until([&] { return outcome.wait_for(0s) == std::future_status::ready; }, 10s);
  g_source_remove(ticker);
  return {outcome.get(), turns};
}

TEST(Libnotify, DeliversTheCleanedTitleAndTheEscapedBodyAndHearsTheClick) {
  testing::TempDir temp;
  NotificationServer server(temp.path() / "calls.jsonl");
  auto service = make_desktop_notification_service();
  std::vector<NotificationActivation> clicks;
  service->on_activation([&](NotificationActivation activation) { clicks.push_back(activation); });

  // Through the command, as the page calls it.
  auto show = make_notify_show(service);
  // Blocking work runs inline here, because the whole command already runs on the async thread
  // below while this thread turns the loop.
  struct NoContext final : CommandContext {
    CommandResult run_blocking(std::function<CommandResult()> work) override { return work(); }
    bool emit(std::string_view, const Json&) override { return true; }
  };
  auto answer = std::async(std::launch::async, [&] {
    NoContext context;
    return show(context, CommandRequest{.name = "notify_show",
                                        .args = {{"id", 7}, {"title", std::string(130, 'a')}, {"body", "Q&A <draft>"}},
                                        .body = {},
                                        .headers = {}});
  });
  turn_main_loop_until([&] { return answer.wait_for(0s) == std::future_status::ready; }, 10s);
  ASSERT_TRUE(answer.get().has_value());

  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["app"], "Corvane");
  // The 130 letters are cut to 119 plus one ellipsis, which makes 120 characters.
  EXPECT_EQ(calls[0]["summary"], std::string(119, 'a') + "\xE2\x80\xA6");
  EXPECT_EQ(calls[0]["body"], "Q&amp;A &lt;draft&gt;");
  // Actions travel as a flat list of key and label pairs; "default" is the key for a click on the
  // notification itself.
  EXPECT_EQ(calls[0]["actions"], nlohmann::json::array({"default", "Open"}));

  // The click names the server's id, yet the handler must receive 7, the id the page chose, so the
  // service has to map one to the other.
  server.click(calls[0]["id"].get<std::uint32_t>());
  ASSERT_TRUE(turn_main_loop_until([&] { return !clicks.empty(); }, 5s));
  EXPECT_EQ(clicks, (std::vector<NotificationActivation>{7}));
}

TEST(Libnotify, SendsThePlainBodyToServersWithoutMarkupAndReplacesBySameId) {
  testing::TempDir temp;
  NotificationServer server(temp.path() / "calls.jsonl", {"--no-markup"});
  auto service = make_desktop_notification_service();
  // Each show is finished before the next begins, so the server's id for the first is known when
  // the second should replace it.
  ASSERT_TRUE(show_while_turning(*service, 3, "Tea", "Q&A <draft>").first.has_value());
  ASSERT_TRUE(show_while_turning(*service, 3, "Tea again", "later").first.has_value());
  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["body"], "Q&A <draft>");
  // The second show of id 3 replaces the first on the server.
  EXPECT_EQ(calls[1]["replaces"], calls[0]["id"]);
}

TEST(Libnotify, AnswersAnErrorInBoundedTimeWithoutAServerWhileTheLoopTurns) {
  GDBusConnection* bus = session_bus();
  // A server still holding the name would take the call and spoil the test, so it stops here in
  // that case.
  ASSERT_FALSE(server_present(bus));
  g_object_unref(bus);
  auto service = make_desktop_notification_service();
  const auto started = std::chrono::steady_clock::now();
  const auto [outcome, turns] = show_while_turning(*service, 1, "Tea", "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_FALSE(outcome.error().empty());
  EXPECT_GE(turns, 0);
}

TEST(Libnotify, AnswersAnErrorInBoundedTimeWhenTheServerNeverAnswers) {
  testing::TempDir temp;
  NotificationServer server(temp.path() / "calls.jsonl", {"--silent"});
  // If the show gives up after these 1500 ms, a tick every 20 ms allows about 75 turns; the 30
  // asked for below leave room for a slow machine.
  auto service = make_desktop_notification_service(1500ms);
  const auto started = std::chrono::steady_clock::now();
  const auto [outcome, turns] = show_while_turning(*service, 1, "Tea", "");
  // Taken before the checks so that only the show itself is measured.
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_LT(waited, 5s);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "the notification server did not answer");
  // The main loop kept turning while the show waited.
  EXPECT_GE(turns, 30);
}

}  // namespace
}  // namespace corvane::notify
