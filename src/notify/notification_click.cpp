/*
 * Raises the window before emitting and stops when there is none, so the event follows a
 * successful raise only.
 */
#include "notify/notification_click.hpp"

namespace corvane::notify {

void on_notification_click(NotificationActivation activation, MainWindowAccess& window) {
  if (!activation || *activation <= 0) return;
  if (!window.raise_main_window()) return;
  Json payload = Json::object();
  payload["id"] = *activation;
  window.emit_to_main_window(kNotificationClickEvent, payload);
}

}  // namespace corvane::notify
