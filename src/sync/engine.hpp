#pragma once

// One sync run: brings a vault and its cloud copy into step once. Lists the
// cloud files, reads the manifest, scans and hashes the vault, plans one action
// per path, carries the actions out, and when the cloud has to change writes a
// new manifest guarded by its entity tag and reads it back to prove the write
// won. Local files change only through the vault's file operations, every
// local write carries an expectation, and a removed file goes to the vault's
// trash.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sync/clock.hpp"
#include "sync/engine_error.hpp"
#include "sync/remote_store.hpp"
#include "sync/scope_options.hpp"
#include "sync/sync_state.hpp"

namespace corvane::sync {

/// Local files larger than this (100 MiB) are not synced.
inline constexpr std::uint64_t kSyncSizeLimit = 104'857'600;

/// Tombstones at least this old (90 days) are dropped when the manifest is written.
inline constexpr std::uint64_t kTombstoneLifetimeMs = 7'776'000'000;

/// Reports a run's phase ("checking", "uploading", "downloading", "done") with
/// the number of actions done and planned.
using SyncProgressCallback = std::function<void(std::string_view phase, std::uint64_t done, std::uint64_t total)>;

/// What a run needs, fixed for every attempt of one sync.
struct SyncRunContext {
  std::filesystem::path vault_root;  // canonical root of the open vault
  RemoteStore* remote = nullptr;
  std::string device_id;
  std::string device_name;
  std::string date_label;  // local time the sync began, as conflict-copy names show it
  SyncProgressCallback progress;
  std::uint64_t now_ms = 0;  // every time stamp the run writes
  std::uint64_t size_limit = kSyncSizeLimit;
  ScopeOptions scope;
  std::shared_ptr<RandomSource> random;  // trash entry ids and manifest nonces
};

/// What successful runs report beyond the state.
struct SyncOutcome {
  std::vector<std::string> conflicts;  // conflict copies made, appended by each successful run
  std::vector<std::string> too_large;  // local files over the size limit, replaced by each successful run
};

/// The user's text when the cloud copy vanished while this device still has a base.
inline constexpr std::string_view kCloudCopyGoneText =
    "This vault's copy in your Google Drive is gone, so nothing was changed here. Turn sync off and on again to "
    "upload it anew.";

/// The user's text when the manifest came without an entity tag.
inline constexpr std::string_view kManifestWithoutTagText =
    "Google Drive sent the sync manifest without its version tag, so nothing was written";

/// Runs one sync of the vault, changing `state` and `outcome` in place.
std::expected<void, EngineError> run_sync(const SyncRunContext& context, VaultSyncState& state, SyncOutcome& outcome);

}  // namespace corvane::sync
