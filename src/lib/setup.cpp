#include "lib/setup.hpp"

#include "base/try.hpp"
#include "commands/vault_commands.hpp"
#include "lib/device.hpp"
#include "links/open_external.hpp"
#include "notify/commands.hpp"
#include "notify/notification_click.hpp"
#include "sync/build_settings.hpp"
#include "sync/commands.hpp"
#include "update/build_settings.hpp"
#include "update/commands.hpp"

namespace corvane {

namespace {

// The window `main` as a notification click reaches it.
class ShellMainWindow final : public notify::MainWindowAccess {
 public:
  explicit ShellMainWindow(Shell& shell) : shell_(shell), events_(shell.event_sink()) {}
  bool raise_main_window() override { return shell_.raise_window("main"); }
  bool emit_to_main_window(std::string_view event, const Json& payload) override { return events_(event, payload); }

 private:
  Shell& shell_;
  EventSink events_;
};

}  // namespace

std::expected<void, std::string> app_setup(const AppContext& context, Shell& shell, CommandRouter& router,
                                           SharedStates& states) {
  // 1. The data folder every state derives its files from.
  auto data_folder = TRY(resolve_data_folder());
  states.data_folder = data_folder;

  // Events from command bodies go to the page of the window `main`.
  router.set_event_sink(shell.event_sink());

  // 2. The vault registry (AppState) and the vault, recent-vault, watcher,
  //    configuration and link commands.
  auto app_state = load_vault_registry(states.data_folder);
  states.owned.push_back(app_state);
  states.finish_before_exit.emplace_back([app_state] { app_state->recent_writer.settle(); });
  register_vault_commands(router, app_state);
  register_link_commands(router, make_system_link_opener());

  // 3. The sync service, with this device's name, and the sync commands.
  states.device_name = device_name();
  auto sync_service =
      std::make_shared<sync::SyncService>(states.data_folder, sync::build_client_settings(),
                                          sync::make_platform_secret_store(std::string(sync::kSyncSecretService)),
                                          sync::build_transports(), states.device_name);
  states.owned.push_back(sync_service);
  sync::register_sync_commands(router, sync_service, app_state, sync::build_sign_in_opener());

  // 4. The notification-activation handler and the notification commands.
  auto notifications = notify::make_desktop_notification_service();
  notifications->on_activation(
      [window = std::make_shared<ShellMainWindow>(shell)](notify::NotificationActivation activation) {
        notify::on_notification_click(activation, *window);
      });
  notify::register_notify_commands(router, {.service = notifications,
                                            .settings_opener = notify::make_desktop_settings_opener(),
                                            .clock = notify::system_wall_clock_ms});

  // 5. The update service (its address parse failing does not fail setup) and
  //    the update commands.
  const auto update_settings = update::build_update_settings();
  auto update_service = update::make_update_service(states.data_folder, update_settings);
  states.owned.push_back(update_service);
  // The restart takes the window's close path first, so the page's last edits are saved.
  auto restart = [&shell, exec = update::exec_restart_hook()](const std::filesystem::path& path,
                                                              const std::vector<std::string>& arguments) {
    shell.prepare_restart();
    return exec(path, arguments);
  };
  update::register_update_commands(router, update_service, update::make_install_context(update_settings, restart));

  // 6. The window `main`: only this step creates it.
  const WindowConfig* main = context.window("main");
  if (main == nullptr) return std::unexpected(std::string("no window entry \"main\" in the application context"));
  TRY(shell.create_window(*main));
  // This program started: the one an update replaced is no longer needed.
  update::remove_previous_executable();
  return {};
}

}  // namespace corvane
