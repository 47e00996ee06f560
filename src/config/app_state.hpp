#pragma once

// The state every vault, recent-vault and configuration command shares, built
// once by the setup hook before the first window and kept until the process
// ends.

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/background_jobs.hpp"
#include "config/media_scope.hpp"
#include "config/vault_registry.hpp"

namespace corvane {

/// The name of the per-user data folder under the user's configuration folder.
inline constexpr std::string_view kDataFolderName = "app.corvane.desktop";

struct AppState {
  std::filesystem::path data_folder;
  std::filesystem::path config_path;  // config.json
  std::mutex config_lock;             // held across every read and read-merge-write of config.json
  std::filesystem::path recent_path;  // recent-vaults.json
  VaultRegistry registry;

  // Orders the saves of the recent list (see save_recent_vaults).
  std::mutex recent_save_mutex;
  std::uint64_t recent_saved_version = 0;

  MediaScope media_scope;

  // Writes the recent list on a thread of its own. Each write is synced to
  // the disk, and a sync waits for whatever else the system still has to
  // write (the index cache a window just wrote on closing, say): an opening
  // that waited for it would start that much later. Only the newest list
  // matters, and the last one is written before the program ends. Last: its
  // writes use the members above, which go after it.
  BackgroundJobs recent_writer{BackgroundJobs::Queue::newest_only, BackgroundJobs::AtEnd::finish_queued};
};

/// Reads recent-vaults.json in `data_folder` (the first kMaxRecentVaults
/// entries) and approves every listed folder. Never fails: an unreadable file
/// gives an empty list and is left as it is.
std::shared_ptr<AppState> load_vault_registry(const std::filesystem::path& data_folder);

}  // namespace corvane
