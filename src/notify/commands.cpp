/*
 * Builds the bodies of the notification commands and registers them. Each body reads its
 * arguments, applies the notification rules, and only then calls the service or the settings
 * opener it captured. Malformed arguments become argument errors, while well-formed values that
 * break a rule, and failures of the platform, become VaultErrors in JSON.
 */
#include "notify/commands.hpp"

#include <chrono>

#include "base/try.hpp"
#include "commands/args.hpp"
#include "commands/router.hpp"
#include "notify/notification_text.hpp"
#include "notify/schedule.hpp"
#include "vault/error.hpp"

namespace corvane::notify {

namespace {

// The permission this desktop answers without asking: notifications need no
// grant here.
constexpr std::string_view kGranted = "granted";
constexpr std::string_view kOnlyOnAndroid = "Scheduled notifications are only used on Android";
constexpr std::string_view kNotificationErrorPrefix = "Notification error: ";

std::unexpected<CommandFailure> refuse(const VaultError& error) {
  return std::unexpected(CommandFailure{to_json(error)});
}

std::unexpected<CommandFailure> notification_error(std::string_view text) {
  return refuse(VaultError(VaultErrorCode::io, std::string(kNotificationErrorPrefix) + std::string(text)));
}

}  // namespace

std::int64_t system_wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock set before 1970 gives a negative count, which is raised to 0 so later comparisons
  // start from a non-negative time.
  return ms < 0 ? 0 : ms;
}

CommandBody make_notify_show(std::shared_ptr<NotificationService> service) {
  return [service = std::move(service)](CommandContext&, const CommandRequest& request) -> CommandResult {
    // Taken as raw JSON so that read_int32 decides on type and range, and its text can be put in
    // the argument error.
    const auto raw_id = TRY(required_arg<Json>(request, "id"));
    const auto id = read_int32(raw_id);
    if (!id) return std::unexpected(argument_error(request.name, "id", id.error()));
    const auto title = TRY(required_arg<std::string>(request, "title"));
    const auto body = TRY(required_arg<std::string>(request, "body"));
    // Checked after all arguments are read: an id of 0 is a valid integer, so it gets the vault
    // error, but a missing title is reported before it.
    if (*id < 1) return refuse(VaultError(VaultErrorCode::unsupported, "Invalid notification id"));
    // The service expects texts already cleaned and cut, so that happens here. An empty title
    // arrives as the fallback title.
    auto shown = service->show(*id, notification_title(title), notification_body(body));
    if (!shown) return notification_error(shown.error());
    return CommandReply::of_json(nullptr);
  };
}

CommandBody make_notify_schedule(WallClock clock) {
  return [clock = std::move(clock)](CommandContext&, const CommandRequest& request) -> CommandResult {
    const auto raw_items = TRY(required_arg<Json>(request, "items"));
    if (!raw_items.is_array())
      return std::unexpected(argument_error(request.name, "items", "invalid type: expected a sequence"));
    // The count is refused before any item is read, however long the list.
    if (raw_items.size() > kMaxScheduleItems) return refuse(too_many_items_error());
    std::vector<ScheduleItem> items;
    items.reserve(raw_items.size());
    for (std::size_t index = 0; index < raw_items.size(); ++index) {
      auto item = read_schedule_item(raw_items[index]);
      // The index in the message counts from 0, so a bad second entry is reported as "item 1:
      // ...". One bad entry refuses the whole list.
      if (!item)
        return std::unexpected(
            argument_error(request.name, "items", "item " + std::to_string(index) + ": " + item.error()));
      items.push_back(std::move(*item));
    }
    // The clock is read once per request, so all items are judged against the same moment. The
    // kept items are not used; the call serves to give a list that breaks a rule its own error
    // instead of the general refusal below.
    auto valid = schedule_reminders(items, clock());
    if (!valid) return refuse(valid.error());
    // This desktop has no system scheduler: reminders run as the page's timers.
    return refuse(VaultError(VaultErrorCode::unsupported, std::string(kOnlyOnAndroid)));
  };
}

CommandBody make_notify_permission() {
  return [](CommandContext&, const CommandRequest&) -> CommandResult {
    return CommandReply::of_json(Json(std::string(kGranted)));
  };
}

CommandBody make_notify_open_settings(std::shared_ptr<NotificationSettingsOpener> opener) {
  return [opener = std::move(opener)](CommandContext&, const CommandRequest&) -> CommandResult {
    auto opened = opener->open();
    if (!opened) return notification_error(opened.error());
    return CommandReply::of_json(nullptr);
  };
}

void register_notify_commands(CommandRouter& router, NotifyDependencies dependencies) {
  router.add("notify_show", ErrorFamily::vault, make_notify_show(dependencies.service));
  router.add("notify_schedule", ErrorFamily::vault, make_notify_schedule(dependencies.clock));
  router.add("notify_permission", ErrorFamily::vault, make_notify_permission());
  // Asking for permission shares the body of the query, since the answer is the same and no prompt
  // is shown.
  router.add("notify_request_permission", ErrorFamily::vault, make_notify_permission());
  router.add("notify_open_settings", ErrorFamily::vault, make_notify_open_settings(dependencies.settings_opener));
}

}  // namespace corvane::notify
