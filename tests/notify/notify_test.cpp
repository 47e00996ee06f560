/*
 * Checks the notification commands without a desktop: how texts are cleaned and cut, how arguments
 * and reminders are refused, and what a click does to the main window. Recording fakes stand in
 * for the service, the settings opener and the window, and call() invokes a command body with a
 * context that runs blocking work at once. Refusals come in two shapes, a record with code and
 * message or a bare text, and the tests tell them apart through refusal(). Time enters through the
 * fixed kNow, so the limits on reminders can be tested to the millisecond.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "commands/router.hpp"
#include "notify/commands.hpp"
#include "notify/notification_click.hpp"
#include "notify/notification_text.hpp"
#include "notify/schedule.hpp"

namespace corvane::notify {
namespace {

// Repeats whole units, so a two-byte character repeated 130 times gives 130 characters but 260
// bytes.
std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text.append(unit);
  return text;
}

// One character, U+2026, in three bytes: it counts as one towards a text limit but as three in
// size().
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

TEST(TruncateText, CleansTrimsAndCutsWholeCharacters) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // In the "Tea" case the tab, the carriage return and the newline each become one blank, which
  // leaves two blanks before "four"; the outer blanks and the other control characters go. With
  // 118 letters and three blanks, the first 119 characters end in a blank, which is dropped, so
  // the result has 119 characters with the ellipsis and not 120. The literal "a\xC2\x85" is closed
  // before "b" because b is a hex digit and would extend the escape.
  const std::vector<Case> cases = {
      {repeat("a", 130), repeat("a", 119) + std::string(kEllipsis)},
      // "ą" is C4 85: the byte 0x85 inside it stays, the character U+0085 (C2 85) goes.
      {repeat("\xC4\x85", 130), repeat("\xC4\x85", 119) + std::string(kEllipsis)},
      {"a\xC2\x85"
       "b",
       "ab"},
      {"\n\t\n", ""},
      {"  Tea\tat\r\nfour \x01\x7F\x1B ", "Tea at  four"},
      {repeat("a", 120), repeat("a", 120)},
      // The cut leaves no blank before the ellipsis.
      {repeat("a", 118) + "   " + repeat("b", 20), repeat("a", 118) + std::string(kEllipsis)},
      // Bytes that are not UTF-8 never survive as they came.
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& entry : cases) EXPECT_EQ(truncate_text(entry.text, kTitleLimit), entry.expected) << entry.text;
  // A title with nothing left after cleaning gets a fixed word; an empty body, as later tests
  // show, stays empty.
  EXPECT_EQ(notification_title("\n\t\n"), "Reminder");
  // Each bell takes four bytes, so the cut at 300 counts characters and never splits one.
  EXPECT_EQ(notification_body(repeat("\xF0\x9F\x94\x94", 400)),
            repeat("\xF0\x9F\x94\x94", 299) + std::string(kEllipsis));
  // size() counts bytes: 119 letters and the three bytes of the ellipsis make 122.
  EXPECT_EQ(notification_title(repeat("x", 100'000)).size(), 119 + kEllipsis.size());
}

TEST(EscapeBodyMarkup, KeepsTagsAndAmpersandsAsTyped) {
  // Double quotes stay as they are; only the ampersand and the angle brackets are replaced.
  EXPECT_EQ(escape_body_markup("Q&A <draft> <a href=\"x\">go</a>"),
            "Q&amp;A &lt;draft&gt; &lt;a href=\"x\"&gt;go&lt;/a&gt;");
}

// Records each show; fails on demand.
class RecordingService final : public NotificationService {
 public:
  std::expected<void, std::string> show(std::int32_t id, const std::string& title, const std::string& body) override {
    // Guards the record against shows from several threads. The tests read `shown` without the
    // lock, once the calls have returned.
    std::lock_guard lock(mutex);
    // Recorded before the failure is answered, so failed shows are listed too.
    shown.push_back({std::to_string(id), title, body});
    if (failure) return std::unexpected(*failure);
    return {};
  }
  void on_activation(ActivationHandler) override {}
  std::mutex mutex;
  std::vector<std::vector<std::string>> shown;
  std::optional<std::string> failure;
};

class RecordingOpener final : public NotificationSettingsOpener {
 public:
  std::expected<void, std::string> open() override {
    // Counts attempts, including those that fail.
    ++opened;
    if (failure) return std::unexpected(*failure);
    return {};
  }
  int opened = 0;
  std::optional<std::string> failure;
};

class NoContext final : public CommandContext {
 public:
  // The work is done when this returns, so a test can look at the fakes straight after the call.
  CommandResult run_blocking(std::function<CommandResult()> work) override { return work(); }
  bool emit(std::string_view, const Json&) override { return true; }
};

// Calls the body directly with no router between, so argument refusals seen here come out of the
// body itself.
CommandResult call(const CommandBody& body, std::string name, Json args) {
  NoContext context;
  CommandRequest request{.name = std::move(name), .args = std::move(args), .body = {}, .headers = {}};
  return body(context, request);
}

// The refusal's record: {code, message} for the family, a bare text for the router's argument refusals.
Json refusal(const CommandResult& result) {
  // An unexpected success is recorded as a failure and answered with a null record, because
  // reading error() from a result that holds a value is undefined.
  EXPECT_FALSE(result.has_value());
  return result.has_value() ? Json() : result.error().record;
}

Json vault_error(std::string_view code, std::string_view message) { return Json{{"code", code}, {"message", message}}; }

TEST(NotifyShow, ShowsCleanedTextsAndRefusesBadIds) {
  auto service = std::make_shared<RecordingService>();
  const auto show = make_notify_show(service);

  // The body arrives as typed, "Q&A"; escaping for markup is not done by the command but further
  // on, in the desktop service.
  ASSERT_TRUE(call(show, "notify_show", {{"id", 1}, {"title", "\n\t\n"}, {"body", "Q&A"}}).has_value());
  // 2147483647 is the largest signed 32-bit value; one more is refused below as an ill-typed
  // argument.
  ASSERT_TRUE(call(show, "notify_show", {{"id", 2147483647}, {"title", repeat("a", 130)}, {"body", ""}}).has_value());
  ASSERT_EQ(service->shown.size(), 2u);
  EXPECT_EQ(service->shown[0], (std::vector<std::string>{"1", "Reminder", "Q&A"}));
  EXPECT_EQ(service->shown[1][2], "");
  EXPECT_EQ(service->shown[1][1], repeat("a", 119) + std::string(kEllipsis));

  // Zero and negative ids decode as integers, so they get the command's own record and not the
  // bare argument text.
  EXPECT_EQ(refusal(call(show, "notify_show", {{"id", 0}, {"title", "t"}, {"body", "b"}})),
            vault_error("UNSUPPORTED", "Invalid notification id"));
  EXPECT_EQ(refusal(call(show, "notify_show", {{"id", -3}, {"title", "t"}, {"body", "b"}})),
            vault_error("UNSUPPORTED", "Invalid notification id"));
  // Out of range or fractional ids never reach the body: the router's argument refusal.
  for (const Json& id : {Json(2147483648LL), Json(1.5), Json("7"), Json(18446744073709551615ULL)}) {
    const auto record = refusal(call(show, "notify_show", {{"id", id}, {"title", "t"}, {"body", "b"}}));
    ASSERT_TRUE(record.is_string()) << id;
    EXPECT_TRUE(record.get<std::string>().starts_with("invalid args `id` for command `notify_show`")) << record;
  }
  EXPECT_TRUE(refusal(call(show, "notify_show", {{"id", 1}, {"body", "b"}})).is_string());
  // Still two: none of the refused calls got as far as the service.
  EXPECT_EQ(service->shown.size(), 2u);

  service->failure = "no server";
  EXPECT_EQ(refusal(call(show, "notify_show", {{"id", 5}, {"title", "t"}, {"body", "b"}})),
            vault_error("IO", "Notification error: no server"));
}

// The clock for every schedule test, in milliseconds like the `at` of an item.
constexpr std::int64_t kNow = 1'741'600'000'000;

Json item(std::int64_t id, std::string key, std::int64_t at, std::string title = "Tea", std::string body = "09:00") {
  return Json{{"id", id}, {"key", std::move(key)}, {"title", std::move(title)}, {"body", std::move(body)}, {"at", at}};
}

// Goes through refusal() because on this desktop even a valid list ends in an error; a success
// would fail the test.
Json schedule(Json items) {
  const auto body = make_notify_schedule([] { return kNow; });
  return refusal(call(body, "notify_schedule", {{"items", std::move(items)}}));
}

TEST(NotifySchedule, ValidatesInOrderThenRefusesOnThisDesktop) {
  const auto android_only = vault_error("UNSUPPORTED", "Scheduled notifications are only used on Android");
  // 65 items of garbage: the count text, before any item is read.
  EXPECT_EQ(schedule(Json::array_t(65, Json("not an item"))),
            vault_error("UNSUPPORTED", "At most 64 reminders can be scheduled at once"));
  // The same text for a huge list shows that the size is judged before the numbers in it are found
  // to be no items.
  EXPECT_EQ(schedule(Json::array_t(100'000, Json(0))),
            vault_error("UNSUPPORTED", "At most 64 reminders can be scheduled at once"));

  const auto duplicate = vault_error("UNSUPPORTED", "Invalid or duplicate notification id");
  const auto bad_key = vault_error("UNSUPPORTED", "Invalid notification key");
  const auto too_far = vault_error("UNSUPPORTED", "A reminder is scheduled too far ahead");
  struct Case {
    Json items;
    Json expected;
  };
  // Here android_only means that the list passed every check. The key limit counts characters:
  // 1024 two-byte letters pass with 2048 bytes, while 1025 plain letters fail. A reminder exactly
  // 172,800,000 ms ahead passes and one millisecond more is too far. An id of 0 shares its text
  // with a repeated id. In the last case the empty key of the first item is reported, not the
  // repeated id of the second.
  const std::vector<Case> cases = {
      {Json::array({item(3, "a", kNow + 1), item(3, "b", kNow + 2)}), duplicate},
      {Json::array({item(0, "a", kNow + 1)}), duplicate},
      {Json::array({item(1, "", kNow + 1)}), bad_key},
      {Json::array({item(1, repeat("k", 1025), kNow + 1)}), bad_key},
      {Json::array({item(1, repeat("\xC4\x85", 1024), kNow + 1)}), android_only},
      {Json::array({item(1, "a", kNow + 172'800'000 + 1)}), too_far},
      {Json::array({item(1, "a", kNow + 172'800'000)}), android_only},
      // Items in the past are dropped without error, even a far one.
      {Json::array({item(1, "a", kNow - 1), item(2, "b", -9'000'000'000'000'000LL)}), android_only},
      {Json::array(), android_only},
      // The five-element array form.
      {Json::array({Json::array({4, "key", "Tea", "", kNow + 60'000})}), android_only},
      // The first fault in order wins.
      {Json::array({item(1, "", kNow + 1), item(1, "b", kNow + 1)}), bad_key},
  };
  for (const auto& entry : cases) EXPECT_EQ(schedule(entry.items), entry.expected) << entry.items.dump().substr(0, 200);

  // Decoding faults are the router's argument refusals.
  auto fractional_at = item(1, "a", kNow);
  // Replaces the whole number with a fraction, which the decoder must refuse, not round.
  fractional_at["at"] = 1.5;
  // One malformed entry spoils the whole list, as the valid item followed by null shows.
  const std::vector<Json> malformed = {
      Json::array({Json::array({4, "key", "Tea", kNow})}),                         // four elements
      Json::array({Json{{"id", 1}, {"key", "a"}, {"title", "t"}, {"at", kNow}}}),  // no body
      Json::array({fractional_at}),
      Json::array({item(2147483648LL, "a", kNow)}),
      Json::array({item(1, "a", kNow, "t", "b"), Json(nullptr)}),
      Json("items"),
  };
  for (const auto& items : malformed) {
    const auto record = schedule(items);
    ASSERT_TRUE(record.is_string()) << items;
    EXPECT_TRUE(record.get<std::string>().starts_with("invalid args `items` for command `notify_schedule`")) << record;
  }
}

TEST(ScheduleReminders, CleansTheItemsItKeeps) {
  // The first item is 5 ms ahead and is kept; the second is 5 ms past and is dropped without an
  // error. The 310 letters of the body exceed the limit of 300, so 299 and the ellipsis remain.
  const std::vector<ScheduleItem> items = {{7, "k", "\n", repeat("b", 310), kNow + 5}, {8, "old", "x", "y", kNow - 5}};
  const auto kept = schedule_reminders(items, kNow);
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].title, "Reminder");
  EXPECT_EQ((*kept)[0].body, repeat("b", 299) + std::string(kEllipsis));
}

TEST(NotifyPermissionAndSettings, AnswerGrantedAndReportTheOpenersError) {
  // Both names are served by the same body, so asking for the permission gives the same answer as
  // looking it up.
  for (const char* name : {"notify_permission", "notify_request_permission"}) {
    const auto answer = call(make_notify_permission(), name, Json::object());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->json, "granted");
  }
  auto opener = std::make_shared<RecordingOpener>();
  EXPECT_TRUE(call(make_notify_open_settings(opener), "notify_open_settings", Json::object()).has_value());
  // The escapes are curly quotation marks in UTF-8; they must come through unchanged behind the
  // "Notification error: " prefix.
  opener->failure = "Failed to execute child process \xE2\x80\x9Cgnome-control-center\xE2\x80\x9D";
  EXPECT_EQ(refusal(call(make_notify_open_settings(opener), "notify_open_settings", Json::object())),
            vault_error("IO",
                        "Notification error: Failed to execute child process "
                        "\xE2\x80\x9Cgnome-control-center\xE2\x80\x9D"));
  // Two attempts, the successful one and the failed one, both reached the opener.
  EXPECT_EQ(opener->opened, 2);
}

TEST(NotificationSettingsCommand, FollowsTheDesktopsName) {
  using Command = std::vector<std::string>;
  // The name may be a colon-separated list, as in XDG_CURRENT_DESKTOP. This answer equals the
  // fallback for unknown names, so it alone does not prove that GNOME was recognised.
  EXPECT_EQ(notification_settings_command("ubuntu:GNOME"), (Command{"gnome-control-center", "notifications"}));
  EXPECT_EQ(notification_settings_command("KDE"), (Command{"systemsettings", "kcm_notifications"}));
  EXPECT_EQ(notification_settings_command("xfce"), (Command{"xfce4-notifyd-config"}));
  EXPECT_EQ(notification_settings_command("X-Cinnamon"), (Command{"cinnamon-settings", "notifications"}));
  // Unknown, empty or hostile names choose from the table, never from the text.
  EXPECT_EQ(notification_settings_command(""), (Command{"gnome-control-center", "notifications"}));
  EXPECT_EQ(notification_settings_command("; rm -rf ~:sh"), (Command{"gnome-control-center", "notifications"}));
}

TEST(NotifyCommands, RegisterTheFiveNames) {
  CommandRouter router;
  register_notify_commands(router, {.service = std::make_shared<RecordingService>(),
                                    .settings_opener = std::make_shared<RecordingOpener>(),
                                    .clock = [] { return kNow; }});
  for (const char* name :
       {"notify_show", "notify_schedule", "notify_permission", "notify_request_permission", "notify_open_settings"})
    EXPECT_TRUE(router.has(name)) << name;
}

// Raising and emitting write to one log, so their order can be compared; `exists` decides whether
// raising finds a window.
class RecordingWindow final : public MainWindowAccess {
 public:
  bool raise_main_window() override {
    log.push_back("raise");
    return exists;
  }
  bool emit_to_main_window(std::string_view event, const Json& payload) override {
    log.push_back(std::string(event) + " " + payload.dump());
    return false;  // a failed emit is ignored
  }
  bool exists = true;
  std::vector<std::string> log;
};

TEST(NotificationClick, RaisesTheWindowThenTellsThePage) {
  RecordingWindow window;
  // An activation without an id, or with one that is not positive, must leave the window alone:
  // not even a raise is logged.
  for (const NotificationActivation activation :
       {NotificationActivation{}, NotificationActivation{-5}, NotificationActivation{0}})
    on_notification_click(activation, window);
  EXPECT_TRUE(window.log.empty());

  on_notification_click(7, window);
  EXPECT_EQ(window.log, (std::vector<std::string>{"raise", "notify://click {\"id\":7}"}));

  RecordingWindow closed;
  // When raising reports that there is no window, the event must not be sent, so the log ends
  // after "raise".
  closed.exists = false;
  on_notification_click(7, closed);
  EXPECT_EQ(closed.log, (std::vector<std::string>{"raise"}));
}

}  // namespace
}  // namespace corvane::notify
