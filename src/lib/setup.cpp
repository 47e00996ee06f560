#include "lib/setup.hpp"

#include "base/try.hpp"
#include "commands/vault_commands.hpp"
#include "lib/device.hpp"
#include "links/open_external.hpp"
#include "sync/build_settings.hpp"
#include "sync/commands.hpp"

namespace corvane {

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
  register_vault_commands(router, app_state);
  register_link_commands(router, make_system_link_opener());

  // 3. The sync service, with this device's name, and the sync commands.
  states.device_name = device_name();
  auto sync_service = std::make_shared<sync::SyncService>(
      states.data_folder, sync::build_client_settings(),
      sync::make_platform_secret_store(std::string(sync::kSyncSecretService)),
      [] { return sync::make_sync_transport(); }, states.device_name);
  states.owned.push_back(sync_service);
  sync::register_sync_commands(router, sync_service, app_state, make_system_link_opener());

  // 4. The notification-activation handler and the notification commands.

  // 5. The update service (its address parse failing does not fail setup) and
  //    the update commands.

  // 6. The window `main`: only this step creates it.
  const WindowConfig* main = context.window("main");
  if (main == nullptr) return std::unexpected(std::string("no window entry \"main\" in the application context"));
  TRY(shell.create_window(*main));
  return {};
}

}  // namespace corvane
