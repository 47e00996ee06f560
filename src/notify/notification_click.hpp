#pragma once

// What a click on a notification does: the window `main` comes to the front
// and the page hears "notify://click" with the notification's id.

#include <string_view>

#include "commands/command.hpp"
#include "notify/notification_service.hpp"

namespace corvane::notify {

/// The event a click sends to the page.
inline constexpr std::string_view kNotificationClickEvent = "notify://click";

/// The window `main` as the click handler reaches it: the shell's handle of
/// the application. Used on the main thread.
class MainWindowAccess {
 public:
  virtual ~MainWindowAccess() = default;
  /// Restores the window from the minimised state, shows and focuses it;
  /// false when there is no window `main`.
  virtual bool raise_main_window() = 0;
  /// Sends an event to the window's page; false when it could not be sent.
  virtual bool emit_to_main_window(std::string_view event, const Json& payload) = 0;
};

/// The handler of notification activations: without a payload or with an id
/// of 0 or below nothing happens; otherwise the window is raised and the page
/// gets "notify://click" {id}. A failed raise or emit is ignored.
void on_notification_click(NotificationActivation activation, MainWindowAccess& window);

}  // namespace corvane::notify
