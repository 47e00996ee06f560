// Opens the desktop's own notification settings. The program and its
// arguments come from a fixed table chosen by the desktop's name; nothing the
// page sends reaches them, and no shell runs.

#include <glib.h>

#include <array>
#include <cstdlib>

#include "notify/notification_service.hpp"

namespace corvane::notify {

namespace {

struct DesktopSettings {
  std::string_view desktop;  // one name of XDG_CURRENT_DESKTOP, compared without case
  std::array<std::string_view, 2> command;
};

constexpr std::array kDesktopSettings = {
    DesktopSettings{"GNOME", {"gnome-control-center", "notifications"}},
    DesktopSettings{"Unity", {"gnome-control-center", "notifications"}},
    DesktopSettings{"KDE", {"systemsettings", "kcm_notifications"}},
    DesktopSettings{"XFCE", {"xfce4-notifyd-config", ""}},
    DesktopSettings{"X-Cinnamon", {"cinnamon-settings", "notifications"}},
    DesktopSettings{"Cinnamon", {"cinnamon-settings", "notifications"}},
    DesktopSettings{"MATE", {"mate-notification-properties", ""}},
    DesktopSettings{"Budgie", {"budgie-control-center", "notifications"}},
    DesktopSettings{"LXQt", {"lxqt-config-notificationd", ""}},
};

// GNOME's settings serve when the desktop is unknown or unnamed.
constexpr std::size_t kFallbackEntry = 0;

std::vector<std::string> command_of(const DesktopSettings& entry) {
  std::vector<std::string> command;
  for (const auto part : entry.command)
    if (!part.empty()) command.emplace_back(part);
  return command;
}

bool same_name(std::string_view left, std::string_view right) {
  return left.size() == right.size() && g_ascii_strncasecmp(left.data(), right.data(), left.size()) == 0;
}

class DesktopSettingsOpener final : public NotificationSettingsOpener {
 public:
  std::expected<void, std::string> open() override {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const auto command = notification_settings_command(desktop == nullptr ? "" : desktop);
    std::vector<char*> argv;
    for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib reaps the program itself: no zombie stays.
    if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) return {};
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(text));
  }
};

}  // namespace

std::vector<std::string> notification_settings_command(std::string_view current_desktop) {
  while (!current_desktop.empty()) {
    const auto colon = current_desktop.find(':');
    const auto name = current_desktop.substr(0, colon);
    for (const auto& entry : kDesktopSettings)
      if (same_name(entry.desktop, name)) return command_of(entry);
    if (colon == std::string_view::npos) break;
    current_desktop.remove_prefix(colon + 1);
  }
  return command_of(kDesktopSettings[kFallbackEntry]);
}

std::shared_ptr<NotificationSettingsOpener> make_desktop_settings_opener() {
  return std::make_shared<DesktopSettingsOpener>();
}

}  // namespace corvane::notify
