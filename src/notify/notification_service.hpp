#pragma once

// The platform's notification facilities behind interfaces of our own: the
// service that shows a notification and reports its activation, and the
// opener of the desktop's notification settings. The desktop implementations
// (libnotify, the desktop's settings program) live beside this file; tests
// and a Windows port swap them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::notify {

/// What an activation of a notification carries: the id it was shown with,
/// or nothing when the platform handed over no payload.
using NotificationActivation = std::optional<std::int64_t>;

/// Called on the main thread when the user activates a shown notification.
using ActivationHandler = std::function<void(NotificationActivation)>;

class NotificationService {
 public:
  virtual ~NotificationService() = default;

  /// Shows a notification under `id`; a notification already shown under the
  /// same id is replaced. `title` and `body` are already cleaned and cut.
  /// Never blocks longer than a bounded time; answers the service's error text
  /// on failure. Called off the main thread.
  virtual std::expected<void, std::string> show(std::int32_t id, const std::string& title, const std::string& body) = 0;

  /// Installs the handler of activations (set once, at start-up).
  virtual void on_activation(ActivationHandler handler) = 0;
};

class NotificationSettingsOpener {
 public:
  virtual ~NotificationSettingsOpener() = default;
  /// Opens the desktop's notification settings; answers the opener's error
  /// text on failure.
  virtual std::expected<void, std::string> open() = 0;
};

/// How long a show may wait for the notification server before it answers an
/// error: a missing or silent server must not hold the page's request.
inline constexpr std::chrono::milliseconds kNotificationAnswerLimit{4000};

/// The desktop's notification service (libnotify over D-Bus). Initialises
/// libnotify once for the process under the name "Corvane".
std::shared_ptr<NotificationService> make_desktop_notification_service(
    std::chrono::milliseconds answer_limit = kNotificationAnswerLimit);

/// The program that shows a desktop's notification settings, as a fixed
/// argument list chosen from `XDG_CURRENT_DESKTOP` (a colon-separated list,
/// the first known desktop wins; GNOME's settings otherwise).
std::vector<std::string> notification_settings_command(std::string_view current_desktop);

/// Runs `notification_settings_command` of this session's desktop without a
/// shell; nothing from the page reaches its arguments.
std::shared_ptr<NotificationSettingsOpener> make_desktop_settings_opener();

}  // namespace corvane::notify
