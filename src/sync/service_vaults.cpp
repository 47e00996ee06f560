// SyncService's vault operations: running a sync, turning sync on and off,
// joining a synced vault, listing the synced vaults and deleting everything.

#include <algorithm>

#include "base/try.hpp"
#include "sync/cloud_files.hpp"
#include "sync/conflict_names.hpp"
#include "sync/ids.hpp"
#include "sync/manifest.hpp"
#include "sync/service.hpp"

namespace corvane::sync {

namespace {

template <typename T>
JsonRecord optional_to_json(const std::optional<T>& value) {
  return value ? JsonRecord(*value) : JsonRecord(nullptr);
}

// Keeps a vault in the syncing set for as long as it lives, whatever happens.
class SyncingSlot {
 public:
  // Only takes over the release: begin_syncing must already have succeeded for this id, or the
  // destructor would end a slot that another run holds. A copy would release the same slot twice,
  // so copying is deleted.
  SyncingSlot(SyncService& service, std::string root_id) : service_(service), root_id_(std::move(root_id)) {}
  ~SyncingSlot() { service_.end_syncing(root_id_); }
  SyncingSlot(const SyncingSlot&) = delete;
  SyncingSlot& operator=(const SyncingSlot&) = delete;

 private:
  SyncService& service_;
  std::string root_id_;
};

// Leaves `enabled` false and the base and hash maps empty; enable_vault and join_vault switch the
// record on before saving it.
VaultRecord new_record(std::string sync_vault_id, std::string name) {
  VaultRecord record;
  record.state.sync_vault_id = std::move(sync_vault_id);
  record.state.name = std::move(name);
  return record;
}

}  // namespace

JsonRecord to_json(const VaultSyncStatus& status) {
  return JsonRecord{{"enabled", status.enabled},
                    {"syncing", status.syncing},
                    {"lastSyncMs", optional_to_json(status.last_sync_ms)},
                    {"lastError", optional_to_json(status.last_error)},
                    {"conflicts", status.conflicts},
                    {"tooLarge", status.too_large},
                    {"scope", to_json(status.scope)},
                    {"syncVaultId", optional_to_json(status.sync_vault_id)}};
}

JsonRecord to_json(const RemoteVaultInfo& info) {
  return JsonRecord{
      {"syncVaultId", info.sync_vault_id}, {"name", info.name}, {"files", info.files}, {"updatedMs", info.updated_ms}};
}

// Joins two sources: the syncing flag comes from the service itself, the rest from the record on
// disk. Without a readable record the other fields keep their defaults, and no error is raised.
VaultSyncStatus SyncService::vault_status(const std::string& root_id) {
  VaultSyncStatus status;
  status.syncing = is_syncing(root_id);
  if (const auto record = read_vault_record(state_folder_, root_id)) {
    status.enabled = record->enabled;
    status.last_sync_ms = record->last_sync_ms;
    status.last_error = record->last_error;
    status.conflicts = record->last_conflicts;
    status.too_large = record->too_large;
    status.scope = record->scope;
    status.sync_vault_id = record->state.sync_vault_id;
  }
  return status;
}

// Claims the vault, runs the engine on a copy of the saved state, then reads the record again and
// merges the results into it. A failure of the middle stage is held in `failure` instead of being
// returned at once, so that it reaches the record's last_error first.
std::expected<VaultSyncStatus, SyncError> SyncService::sync_vault(const std::string& root_id,
                                                                  const std::filesystem::path& vault_root,
                                                                  SyncProgressCallback progress) {
  const auto record = read_vault_record(state_folder_, root_id);
  if (!record || !record->enabled) {
    return std::unexpected(SyncError(SyncErrorCode::not_enabled, std::string(kNotEnabledText)));
  }
  if (!begin_syncing(root_id)) return std::unexpected(SyncError(SyncErrorCode::busy, std::string(kAlreadySyncingText)));
  SyncingSlot slot(*this, root_id);

  VaultSyncState state = record->state;
  SyncOutcome outcome;
  std::optional<SyncError> failure;
  if (auto tokens = access_token(); !tokens) {
    failure = tokens.error();
  } else {
    const auto drive = drive_client(*tokens);
    const Device device = load_or_create_device(state_folder_, device_name_, *random_);
    const std::int64_t now = clock_->now_ms();
    SyncRunContext context;
    context.vault_root = vault_root;
    context.remote = drive.get();
    context.device_id = device.id;
    context.device_name = device.name;
    context.date_label = format_date_label(clock_->local_time(now));
    context.progress = std::move(progress);
    // A negative time would wrap in the unsigned field, -1 becoming 18446744073709551615, so it is
    // raised to 0 first.
    context.now_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));
    context.size_limit = kSyncSizeLimit;
    context.scope = record->scope;
    context.random = random_;

    // Starts as a failure, so only a completed run can clear it. A busy result is tried again with
    // the same `state` and `outcome`, up to kMaxSyncRuns runs in total, while success or another
    // error ends the loop at once. If the last run is still busy, busy is what gets reported.
    std::expected<void, EngineError> ran = std::unexpected(EngineError::busy());
    for (int run = 0; run < kMaxSyncRuns; ++run) {
      ran = run_sync(context, state, outcome);
      if (ran || ran.error().kind != EngineError::Kind::busy) break;
    }
    if (!ran) failure = engine_error_to_status(std::move(ran.error()));
  }

  // The user may have turned sync off, changed the areas or joined anew while
  // the run went on: the saved record keeps their choice and takes only the
  // run's state and results.
  std::optional<std::string> save_failure;
  auto current = read_vault_record(state_folder_, root_id);
  // A record now tied to another synced vault must not receive this vault's base and hashes. After
  // a disable_vault during the run `current` is empty, so nothing is written and sync stays off.
  if (current && current->state.sync_vault_id == record->state.sync_vault_id) {
    current->state = std::move(state);
    if (failure) {
      current->last_error = failure->message;
    } else {
      current->last_sync_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(clock_->now_ms(), 0));
      current->last_error.reset();
      // A run without conflicts keeps the older list, so 2 copies made by one run stay visible
      // after later runs that made none. The too_large list is replaced by each success.
      if (!outcome.conflicts.empty()) current->last_conflicts = outcome.conflicts;
      current->too_large = outcome.too_large;
    }
    if (auto saved = save_vault_record(state_folder_, root_id, *current); !saved) save_failure = saved.error();
  }
  if (failure) return std::unexpected(*failure);
  if (save_failure) return std::unexpected(local_error(*save_failure));
  VaultSyncStatus status = vault_status(root_id);
  status.syncing = false;  // this run has ended; the slot is released on return
  return status;
}

// Checks that a refresh token is stored but asks for no access token. An existing record keeps its
// sync vault id, name and state, so `name` and the new id count only when no record can be read.
// Without `scope` the saved areas stay as they are.
std::expected<VaultSyncStatus, SyncError> SyncService::enable_vault(const std::string& root_id, const std::string& name,
                                                                    std::optional<ScopeOptions> scope) {
  auto refresh_token = TRY(read_refresh_token());
  if (!refresh_token) return std::unexpected(SyncError(SyncErrorCode::not_signed_in, std::string(kNotSignedInText)));
  VaultRecord record = read_vault_record(state_folder_, root_id).value_or(new_record(new_vault_id(*random_), name));
  record.enabled = true;
  if (scope) record.scope = *scope;
  if (auto saved = save_vault_record(state_folder_, root_id, record); !saved) {
    return std::unexpected(local_error(saved.error()));
  }
  return vault_status(root_id);
}

// The remote files go first because the record holds the sync vault id needed to find them: if
// listing or removing fails, the record stays and the call can be repeated. The count is 0 when no
// remote deletion was asked for or no record could be read.
std::expected<std::uint64_t, SyncError> SyncService::disable_vault(const std::string& root_id, bool delete_remote) {
  std::uint64_t deleted = 0;
  if (delete_remote) {
    if (const auto record = read_vault_record(state_folder_, root_id)) {
      auto tokens = TRY(access_token());
      const auto drive = drive_client(tokens);
      auto files = drive->list(record->state.sync_vault_id);
      if (!files) return std::unexpected(drive_error_to_status(std::move(files.error())));
      for (const auto& file : *files) {
        if (auto removed = drive->remove(file.id); !removed) {
          return std::unexpected(drive_error_to_status(std::move(removed.error())));
        }
      }
      deleted = files->size();
    }
  }
  // A record that cannot be removed would quietly turn sync back on at the
  // next opening: the user is told instead.
  if (auto removed = remove_vault_record(state_folder_, root_id); !removed) {
    return std::unexpected(local_error(removed.error()));
  }
  return deleted;
}

// Writes a fresh record over one the vault may already have: base, hashes and scope return to
// their defaults, so nothing agreed on with an earlier synced vault carries over. Only the form of
// the id is checked here.
std::expected<VaultSyncStatus, SyncError> SyncService::join_vault(const std::string& root_id,
                                                                  const std::string& sync_vault_id,
                                                                  const std::string& name) {
  if (!is_valid_vault_id(sync_vault_id)) {
    return std::unexpected(SyncError(SyncErrorCode::remote, std::string(kUnknownSyncedVaultText)));
  }
  auto refresh_token = TRY(read_refresh_token());
  if (!refresh_token) return std::unexpected(SyncError(SyncErrorCode::not_signed_in, std::string(kNotSignedInText)));
  VaultRecord record = new_record(sync_vault_id, name);
  record.enabled = true;
  if (auto saved = save_vault_record(state_folder_, root_id, record); !saved) {
    return std::unexpected(local_error(saved.error()));
  }
  return vault_status(root_id);
}

// Lists the files of all vaults together and downloads their manifests one by one. A manifest that
// fails check_manifest is passed over, while a failed download ends the whole listing with an
// error.
std::expected<std::vector<RemoteVaultInfo>, SyncError> SyncService::remote_vaults() {
  auto tokens = TRY(access_token());
  const auto drive = drive_client(tokens);
  auto files = drive->list(std::nullopt);
  if (!files) return std::unexpected(drive_error_to_status(std::move(files.error())));

  std::vector<RemoteVaultInfo> vaults;
  for (const auto& file : *files) {
    const auto vault_id = file.property("vault");
    if (!is_manifest_file(file) || !vault_id || !is_valid_vault_id(*vault_id)) continue;
    auto content = drive->get(file.id);
    if (!content) return std::unexpected(drive_error_to_status(std::move(content.error())));
    auto manifest = check_manifest(content->bytes, *vault_id);
    if (!manifest) continue;
    // Looked up after check_manifest, so a damaged manifest cannot hide a good one of the same
    // vault. Of several good ones, the first in listing order is shown.
    const bool listed = std::any_of(vaults.begin(), vaults.end(),
                                    [&](const RemoteVaultInfo& info) { return info.sync_vault_id == *vault_id; });
    if (listed) continue;
    // Deleted files stay in the manifest as marked entries: 5 entries with 2 marked count as 3.
    const auto live = std::count_if(manifest->files.begin(), manifest->files.end(),
                                    [](const auto& entry) { return !entry.second.deleted; });
    vaults.push_back({std::string(*vault_id), manifest->name, static_cast<std::uint64_t>(live), manifest->updated_ms});
  }
  std::stable_sort(vaults.begin(), vaults.end(),
                   [](const RemoteVaultInfo& a, const RemoteVaultInfo& b) { return a.updated_ms > b.updated_ms; });
  return vaults;
}

// Empties the cloud, revokes the grant, then forgets the sign-in. The order matters: the removals
// need the access that revoking ends, and revoking needs the refresh token. A failure before the
// last step returns without calling forget_sign_in.
std::expected<std::uint64_t, SyncError> SyncService::delete_everything() {
  auto tokens = TRY(access_token());
  const auto drive = drive_client(tokens);
  std::uint64_t deleted = 0;
  bool emptied = false;
  // Only an empty listing counts as done, so files that appear while one batch is being removed
  // are caught by the next round. The round limit keeps the loop from running on if files keep
  // appearing.
  for (int round = 0; round < kDeleteEverythingRounds && !emptied; ++round) {
    auto files = drive->list(std::nullopt);
    if (!files) return std::unexpected(drive_error_to_status(std::move(files.error())));
    if (files->empty()) {
      emptied = true;
      break;
    }
    for (const auto& file : *files) {
      if (auto removed = drive->remove(file.id); !removed) {
        return std::unexpected(drive_error_to_status(std::move(removed.error())));
      }
      ++deleted;
    }
  }
  if (!emptied) {
    // The last permitted round ends with removals and not with a listing, so one more look decides
    // whether anything is left.
    auto left = drive->list(std::nullopt);
    if (!left) return std::unexpected(drive_error_to_status(std::move(left.error())));
    if (!left->empty()) return std::unexpected(SyncError(SyncErrorCode::remote, std::string(kNotAllDeletedText)));
  }

  auto current = TRY(access_token());
  if (auto revoked = revoke_token(*(current)->transport(), (current)->refresh_token()); !revoked) {
    return std::unexpected(sign_in_error_to_status(std::move(revoked.error())));
  }
  TRY(forget_sign_in());
  return deleted;
}

}  // namespace corvane::sync
