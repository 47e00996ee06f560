#include "sync/engine.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "sync/cloud_files.hpp"
#include "sync/conflict_names.hpp"
#include "sync/content_ids.hpp"
#include "sync/manifest.hpp"
#include "sync/plan.hpp"
#include "sync/syncable_path.hpp"
#include "sync/vault_trash.hpp"
#include "vault/file_ops.hpp"
#include "vault/file_time.hpp"
#include "vault/paths.hpp"
#include "vault/unicode_case.hpp"

namespace corvane::sync {

namespace {

/// Conflict-copy names tried before a path is skipped for this run.
constexpr int kConflictCopyAttempts = 20;

/// Local files are read for hashing and uploading up to this size (the
/// size limit keeps larger ones out before that).
constexpr std::size_t kSyncReadCap = 536'870'912;

using Kind = PlanAction::Kind;
using Outcome = std::expected<void, EngineError>;

class SyncRun {
 public:
  SyncRun(const SyncRunContext& context, VaultSyncState& state, SyncOutcome& outcome)
      : context_(context), remote_(*context.remote), state_(state), outcome_(outcome) {}

  Outcome run() {
    report("checking", 0, 0);
    if (auto listed = list_cloud(); !listed) return listed;
    if (auto read = read_manifest(); !read) return read;
    index_blobs();
    if (auto scanned = scan(); !scanned) return scanned;
    exclude_case_collisions();
    std::erase_if(state_.base, [&](const auto& item) { return !is_syncable_path(item.first, context_.scope); });

    const std::vector<PlanAction> actions =
        plan_sync(without_excluded(local_), without_excluded(state_.base), without_excluded(remote_table()));
    const std::uint64_t total = actions.size();
    for (std::uint64_t done = 0; done < total; ++done) {
      const PlanAction& action = actions[done];
      const bool outward = action.kind == Kind::upload || action.kind == Kind::remove_remote;
      report(outward ? "uploading" : "downloading", done, total);
      if (auto carried = carry_out(action); !carried) return carried;
    }
    if (!changes_.empty()) {
      if (auto committed = commit(); !committed) return committed;
      outcome_.conflicts.insert(outcome_.conflicts.end(), conflicts_.begin(), conflicts_.end());
    }
    report("done", total, total);
    outcome_.too_large = std::move(too_large_);
    return {};
  }

 private:
  void report(std::string_view phase, std::uint64_t done, std::uint64_t total) const {
    if (context_.progress) context_.progress(phase, done, total);
  }

  // ---- reading the cloud ---------------------------------------------------

  Outcome list_cloud() {
    auto listed = remote_.list(state_.sync_vault_id);
    if (!listed) return std::unexpected(EngineError::remote(listed.error()));
    for (DriveFile& file : *listed) {
      if (is_manifest_file(file)) {
        manifest_files_.push_back(std::move(file));
      } else if (is_blob_file(file)) {
        blob_files_.push_back(std::move(file));
      }
    }
    return {};
  }

  Outcome read_manifest() {
    if (manifest_files_.empty()) {
      // Without a manifest, a device that has synced before would read every
      // file it holds as deleted in the cloud; only a first run starts afresh.
      if (!state_.base.empty()) return std::unexpected(EngineError::message(std::string(kCloudCopyGoneText)));
      manifest_.vault_id = state_.sync_vault_id;
      manifest_.name = state_.name;
      return {};
    }
    // The oldest manifest is the vault's; any later one is left alone.
    const DriveFile& chosen =
        *std::min_element(manifest_files_.begin(), manifest_files_.end(), [](const DriveFile& a, const DriveFile& b) {
          return std::tie(a.created_ms, a.id) < std::tie(b.created_ms, b.id);
        });
    auto content = remote_.get(chosen.id);
    if (!content) return std::unexpected(EngineError::remote(content.error()));
    auto checked = check_manifest(content->bytes, state_.sync_vault_id);
    if (!checked) return std::unexpected(EngineError::message(std::move(checked.error())));
    // A manifest replaced without its tag could overwrite another device's
    // write unseen, so nothing is written at all.
    if (!content->etag) return std::unexpected(EngineError::message(std::string(kManifestWithoutTagText)));
    manifest_ = std::move(*checked);
    manifest_id_ = chosen.id;
    manifest_etag_ = std::move(content->etag);
    return {};
  }

  void index_blobs() {
    for (const DriveFile& blob : blob_files_) {
      if (auto digest = blob_sha256_property(blob)) blob_index_.emplace(std::move(*digest), blob.id);
    }
  }

  // ---- scanning the vault --------------------------------------------------

  Outcome scan() {
    auto entries = list_dir(context_.vault_root, "", true);
    if (!entries) return std::unexpected(EngineError::local(std::move(entries.error())));
    std::map<std::string, HashCacheEntry> hashes;
    for (FileEntry& entry : *entries) {
      if (entry.kind == EntryKind::dir) continue;
      if (!is_syncable_path(entry.path, context_.scope)) continue;
      if (entry.size > context_.size_limit) {
        too_large_.push_back(entry.path);
        excluded_.insert(entry.path);
        continue;
      }
      const std::int64_t mtime_us = ms_to_micros(entry.mtime_ms);
      std::string digest;
      const auto cached = state_.hashes.find(entry.path);
      if (cached != state_.hashes.end() && cached->second.size == entry.size && cached->second.mtime_us == mtime_us) {
        digest = cached->second.sha256;
      } else {
        auto bytes = read_file_limited(context_.vault_root, entry.path, kSyncReadCap);
        if (!bytes) {
          excluded_.insert(entry.path);
          continue;
        }
        digest = sha256_hex(*bytes);
        // The size that was hashed, in case the file changed since the listing.
        entry.size = bytes->size();
      }
      hashes.emplace_hint(hashes.end(), entry.path, HashCacheEntry{entry.size, mtime_us, digest});
      local_times_.emplace_hint(local_times_.end(), entry.path, entry.mtime_ms);
      local_.emplace_hint(local_.end(), std::move(entry.path), LocalRow{std::move(digest), entry.size, mtime_us});
    }
    state_.hashes = std::move(hashes);
    return {};
  }

  // ---- choosing what takes part --------------------------------------------

  RemoteTable remote_table() const {
    RemoteTable table;
    for (const auto& [path, entry] : manifest_.files) {
      if (is_syncable_path(path, context_.scope)) table.emplace_hint(table.end(), path, entry);
    }
    return table;
  }

  // A path leaves this run when it is gone on one side and unchanged on the
  // other since the base: its removal goes through and it collides with nothing.
  bool is_leaving(const std::string& path, const LocalRow* local, const RemoteEntry* remote) const {
    const auto base = state_.base.find(path);
    if (base == state_.base.end()) return false;
    const bool remote_live = remote != nullptr && remote->has_content();
    if (local == nullptr) return remote_live && *remote->sha256 == base->second;
    return !remote_live && local->sha256 == base->second;
  }

  // Two paths that differ only in letter case cannot both live on every file
  // system; of the paths that stay after this run (local files and live cloud
  // entries), the first in byte order takes part and the others wait.
  void exclude_case_collisions() {
    std::set<std::string> staying;
    for (const auto& [path, row] : local_) {
      const auto remote = manifest_.files.find(path);
      if (!is_leaving(path, &row, remote == manifest_.files.end() ? nullptr : &remote->second)) staying.insert(path);
    }
    for (const auto& [path, entry] : manifest_.files) {
      if (entry.deleted || !is_syncable_path(path, context_.scope)) continue;
      const auto local = local_.find(path);
      if (!is_leaving(path, local == local_.end() ? nullptr : &local->second, &entry)) staying.insert(path);
    }
    std::map<std::string, std::string> first_by_folded;
    for (const std::string& path : staying) {
      const auto [first, inserted] = first_by_folded.emplace(unicode_lower(path), path);
      if (!inserted && first->second != path) excluded_.insert(path);
    }
  }

  template <typename Table>
  Table without_excluded(const Table& table) const {
    if (excluded_.empty()) return table;
    Table kept;
    for (const auto& item : table) {
      if (!excluded_.contains(item.first)) kept.emplace_hint(kept.end(), item);
    }
    return kept;
  }

  // ---- carrying out the plan -----------------------------------------------

  Outcome carry_out(const PlanAction& action) {
    switch (action.kind) {
      case Kind::settle:
        if (action.digest) {
          state_.base[action.path] = *action.digest;
        } else {
          state_.base.erase(action.path);
        }
        return {};
      case Kind::upload:
        return upload(action.path);
      case Kind::download:
        return download(action);
      case Kind::remove_local:
        remove_local(action);
        return {};
      case Kind::remove_remote:
        changes_[action.path] = new_tombstone(context_.now_ms, context_.device_id);
        pending_base_.emplace_back(action.path, std::nullopt);
        return {};
      case Kind::conflict:
        return conflict(action);
    }
    return {};
  }

  Outcome upload(const std::string& path) {
    const LocalRow& row = local_.at(path);
    auto blob = upload_blob(remote_, context_.vault_root, state_.sync_vault_id, blob_index_, path, row.sha256);
    if (!blob) return std::unexpected(EngineError::remote(blob.error()));
    if (!*blob) {
      skipped_.insert(path);
      return {};
    }
    changes_[path] = new_remote_entry(row.sha256, row.size, std::move(**blob), context_.now_ms, context_.device_id);
    pending_base_.emplace_back(path, row.sha256);
    return {};
  }

  // A fetch that failed for this path only (blob gone, damaged or missing)
  // skips it; any other failure ends the run.
  std::expected<std::optional<std::string>, EngineError> fetch(const PlanAction& action) {
    auto bytes = fetch_blob(remote_, *action.remote);
    if (bytes) return std::optional(std::move(*bytes));
    const EngineError& error = bytes.error();
    if (error.kind == EngineError::Kind::message ||
        (error.kind == EngineError::Kind::remote && error.drive.kind == DriveError::Kind::gone)) {
      skipped_.insert(action.path);
      return std::optional<std::string>();
    }
    return std::unexpected(error);
  }

  Outcome download(const PlanAction& action) {
    auto bytes = fetch(action);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!*bytes) return {};
    const Expect expect = action.local ? Expect::mtime(local_times_.at(action.path)) : Expect::absent();
    if (!write_file(context_.vault_root, action.path, **bytes, expect)) {
      skipped_.insert(action.path);
      return {};
    }
    state_.base[action.path] = *action.remote->sha256;
    return {};
  }

  void remove_local(const PlanAction& action) {
    const LocalRow& row = *action.local;
    auto found = stat_entry(context_.vault_root, action.path);
    if (!found || !*found || (*found)->kind != EntryKind::file || ms_to_micros((*found)->mtime_ms) != row.mtime_us) {
      skipped_.insert(action.path);
      return;
    }
    auto entry = trash_local_file(context_.vault_root, context_.now_ms, action.path, row.size, *context_.random);
    if (!entry) {
      skipped_.insert(action.path);
      return;
    }
    const std::string destination = *entry + "/data/" + std::string(base_name(action.path));
    if (!rename_entry(context_.vault_root, action.path, destination)) {
      (void)delete_permanently(context_.vault_root, *entry, true);
      skipped_.insert(action.path);
      return;
    }
    state_.base.erase(action.path);
  }

  Outcome conflict(const PlanAction& action) {
    const RemoteEntry& remote = *action.remote;
    auto bytes = fetch(action);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!*bytes) return {};

    if (action.path.starts_with(std::string(kReservedFolder) + "/")) {
      // No copy beside a file of the reserved folder: only its fixed names
      // sync. The cloud version goes to the vault's trash instead.
      auto entry =
          trash_local_file(context_.vault_root, context_.now_ms, action.path, (*bytes)->size(), *context_.random);
      if (!entry) return std::unexpected(EngineError::local(std::move(entry.error())));
      const std::string destination = *entry + "/data/" + std::string(base_name(action.path));
      if (auto written = write_file(context_.vault_root, destination, **bytes, Expect::absent()); !written) {
        return std::unexpected(EngineError::local(std::move(written.error())));
      }
    } else {
      auto copy = write_conflict_copy(action.path, remote, **bytes);
      if (!copy) return std::unexpected(std::move(copy.error()));
      if (!*copy) {
        skipped_.insert(action.path);
        return {};
      }
      changes_[**copy] =
          new_remote_entry(*remote.sha256, remote.size, *remote.blob, context_.now_ms, context_.device_id);
      pending_base_.emplace_back(**copy, *remote.sha256);
      conflicts_.push_back(std::move(**copy));
    }
    // The cloud version is kept (as the copy or in the trash); the local
    // version wins the path.
    state_.base[action.path] = *remote.sha256;
    return upload(action.path);
  }

  // Writes the cloud version beside the file under the first free conflict
  // name; answers the name, or nothing when no usable name was free.
  std::expected<std::optional<std::string>, EngineError> write_conflict_copy(const std::string& path,
                                                                             const RemoteEntry& remote,
                                                                             std::string_view bytes) {
    const std::string label = device_label(manifest_.devices, remote.device);
    for (int attempt = 1; attempt <= kConflictCopyAttempts; ++attempt) {
      std::string candidate = conflict_copy_path(path, label, context_.date_label, attempt);
      if (!validate_segment(base_name(candidate), candidate)) return std::optional<std::string>();
      // A name the cloud or this run already uses is taken even when no local
      // file has it yet, so the copy never replaces another file's entry.
      if (manifest_.files.contains(candidate) || changes_.contains(candidate)) continue;
      auto written = write_file(context_.vault_root, candidate, bytes, Expect::absent());
      if (written) return std::optional(std::move(candidate));
      if (written.error().code != VaultErrorCode::exists) return std::unexpected(EngineError::local(written.error()));
    }
    return std::optional<std::string>();
  }

  // ---- committing the manifest ---------------------------------------------

  Outcome commit() {
    Manifest next = manifest_;
    for (auto& [path, entry] : changes_) next.files[path] = std::move(entry);
    next.generation += 1;
    next.nonce = random_urlsafe_token(*context_.random);
    next.updated_ms = context_.now_ms;
    next.devices[context_.device_id] = context_.device_name;
    std::erase_if(next.files, [&](const auto& item) {
      const RemoteEntry& entry = item.second;
      if (!entry.deleted) return false;
      const std::uint64_t age = context_.now_ms > entry.at_ms ? context_.now_ms - entry.at_ms : 0;
      return age >= kTombstoneLifetimeMs;
    });
    const std::string bytes = serialize_manifest(next);

    std::string id;
    if (manifest_id_) {
      auto updated = remote_.update(*manifest_id_, bytes, *manifest_etag_);
      if (!updated) {
        if (updated.error().kind == DriveError::Kind::changed) return std::unexpected(EngineError::busy());
        return std::unexpected(EngineError::remote(updated.error()));
      }
      id = *manifest_id_;
    } else {
      auto created = remote_.create(manifest_file_name(state_.sync_vault_id),
                                    manifest_file_properties(state_.sync_vault_id), bytes);
      if (!created) return std::unexpected(EngineError::remote(created.error()));
      id = created->id;
      if (auto first = confirm_first_manifest(id); !first) return first;
    }

    auto read_back = remote_.get(id);
    if (!read_back) return std::unexpected(EngineError::remote(read_back.error()));
    auto checked = check_manifest(read_back->bytes, state_.sync_vault_id);
    if (!checked || checked->nonce != next.nonce) return std::unexpected(EngineError::busy());

    for (auto& [path, digest] : pending_base_) {
      if (digest) {
        state_.base[path] = std::move(*digest);
      } else {
        state_.base.erase(path);
      }
    }
    purge_orphan_blobs(remote_, next, blob_files_, context_.now_ms);
    return {};
  }

  // Two devices that each start the cloud copy at once would each create a
  // manifest, and every later run reads only the oldest: the other device's
  // files would look deleted. So a new manifest stands only while it is the
  // oldest; otherwise it is withdrawn and the run starts again on the other.
  Outcome confirm_first_manifest(const std::string& created_id) {
    auto listed = remote_.list(state_.sync_vault_id);
    if (!listed) return std::unexpected(EngineError::remote(listed.error()));
    const DriveFile* oldest = nullptr;
    for (const DriveFile& file : *listed) {
      if (!is_manifest_file(file)) continue;
      if (oldest == nullptr || std::tie(file.created_ms, file.id) < std::tie(oldest->created_ms, oldest->id)) {
        oldest = &file;
      }
    }
    if (oldest == nullptr || oldest->id == created_id) return {};
    (void)remote_.remove(created_id);
    return std::unexpected(EngineError::busy());
  }

  const SyncRunContext& context_;
  RemoteStore& remote_;
  VaultSyncState& state_;
  SyncOutcome& outcome_;

  std::vector<DriveFile> manifest_files_;
  std::vector<DriveFile> blob_files_;
  BlobIndex blob_index_;
  Manifest manifest_;
  std::optional<std::string> manifest_id_;
  std::optional<std::string> manifest_etag_;

  LocalTable local_;
  std::map<std::string, double> local_times_;
  std::set<std::string> excluded_;
  std::vector<std::string> too_large_;

  std::map<std::string, RemoteEntry> changes_;
  std::vector<std::pair<std::string, std::optional<std::string>>> pending_base_;
  std::set<std::string> skipped_;
  std::vector<std::string> conflicts_;
};

}  // namespace

std::expected<void, EngineError> run_sync(const SyncRunContext& context, VaultSyncState& state, SyncOutcome& outcome) {
  return SyncRun(context, state, outcome).run();
}

}  // namespace corvane::sync
