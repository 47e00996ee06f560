#pragma once

// The state every vault, recent-vault and configuration command shares, built
// once by the setup hook before the first window and kept until the process
// ends.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "config/media_scope.hpp"
#include "config/vault_registry.hpp"

namespace corvane {

/// The name of the per-user data folder under the user's configuration folder.
inline constexpr std::string_view kDataFolderName = "app.corvane.desktop";

/// Writes the recent list on a thread of its own. Each write is synced to the
/// disk, and a sync waits for whatever else the system still has to write (the
/// index cache a window just wrote on closing, say): an opening that waited
/// for it would start that much later. Only the newest list matters, so a
/// write not yet begun gives way to the next.
class RecentListWriter {
 public:
  RecentListWriter() = default;
  /// Finishes the write queued last before it goes.
  ~RecentListWriter();
  RecentListWriter(const RecentListWriter&) = delete;
  RecentListWriter& operator=(const RecentListWriter&) = delete;

  /// Queues `write`, in place of one queued and not yet begun.
  void post(std::function<void()> write);
  /// Waits until no write is queued or under way.
  void settle();

 private:
  void run(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::function<void()> next_;
  bool busy_ = false;
  std::jthread worker_;  // last: stopped and joined before the rest goes
};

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

  // Last: its last write, which uses the members above, ends before they go.
  RecentListWriter recent_writer;
};

/// Reads recent-vaults.json in `data_folder` (the first kMaxRecentVaults
/// entries) and approves every listed folder. Never fails: an unreadable file
/// gives an empty list and is left as it is.
std::shared_ptr<AppState> load_vault_registry(const std::filesystem::path& data_folder);

}  // namespace corvane
