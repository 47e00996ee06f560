#pragma once

// The five notification commands of the page: `notify_show`,
// `notify_schedule`, `notify_permission`, `notify_request_permission` and
// `notify_open_settings`, all in the vault error family.

#include <cstdint>
#include <functional>
#include <memory>

#include "commands/command.hpp"
#include "notify/notification_service.hpp"

namespace corvane {
class CommandRouter;
}

namespace corvane::notify {

/// Wall-clock milliseconds since 1970 (0 before 1970).
using WallClock = std::function<std::int64_t()>;

/// The system's precise wall clock.
std::int64_t system_wall_clock_ms();

/// What the commands work with; tests give fakes.
struct NotifyDependencies {
  std::shared_ptr<NotificationService> service;
  std::shared_ptr<NotificationSettingsOpener> settings_opener;
  WallClock clock = system_wall_clock_ms;
};

/// The bodies, by command name, for tests.
CommandBody make_notify_show(std::shared_ptr<NotificationService> service);
CommandBody make_notify_schedule(WallClock clock);
CommandBody make_notify_permission();
CommandBody make_notify_open_settings(std::shared_ptr<NotificationSettingsOpener> opener);

/// Registers the five commands.
void register_notify_commands(CommandRouter& router, NotifyDependencies dependencies);

}  // namespace corvane::notify
