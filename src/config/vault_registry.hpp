#pragma once

// Which folders the page may use as vaults, and the record of every vault that
// is open. Three sets live together under one lock: the recent list (the only
// state that outlives the process, in recent-vaults.json), the approved
// folders (chosen in a folder dialog or listed), and the open vaults.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/recent_vaults_file.hpp"
#include "vault/error.hpp"
#include "vault/watcher.hpp"

namespace corvane {

struct AppState;

/// The most entries the recent list keeps.
inline constexpr std::size_t kMaxRecentVaults = 24;
/// The write cap of recent-vaults.json.
inline constexpr std::size_t kMaxRecentFileBytes = 2 * 1024 * 1024;

/// One open vault, shared between the registry and every command using it.
/// Destroyed, and its watcher with it, when the last holder lets go.
struct OpenVault {
  explicit OpenVault(std::filesystem::path canonical_root) : root(std::move(canonical_root)) {}

  const std::filesystem::path root;  // every file operation is confined under it
  const RecentWritesHandle recent_writes = std::make_shared<RecentWrites>();

  std::mutex watcher_mutex;  // guards `watcher`
  std::unique_ptr<VaultWatcher> watcher;
};

using OpenVaultHandle = std::shared_ptr<OpenVault>;

/// What a caller learns about a vault it just opened.
struct VaultRoot {
  std::string root_id;
  std::string name;
  std::string display_path;
  bool operator==(const VaultRoot&) const = default;
};

/// `{rootId, name, displayPath}`.
nlohmann::ordered_json to_json(const VaultRoot& root);

/// One element of the recent list as the page sees it.
struct RecentRoot {
  std::string root_id;
  std::string name;
  std::string display_path;
  std::uint64_t last_opened_ms = 0;
  bool exists = false;
  bool operator==(const RecentRoot&) const = default;
};

/// `{rootId, name, displayPath, lastOpenedMs, exists}`.
nlohmann::ordered_json to_json(const RecentRoot& root);

/// The registry's data; every member is guarded by `mutex`.
struct VaultRegistry {
  std::mutex mutex;
  std::vector<RecentVault> recent;              // newest first, at most kMaxRecentVaults
  std::map<std::string, std::string> approved;  // vault id → display path
  std::map<std::string, OpenVaultHandle> open;  // vault id → open vault
  std::uint64_t recent_version = 0;             // raised with every change of `recent`
};

/// Approves, lists and opens `folder` (any route: dialog, id, sync join).
std::expected<std::pair<OpenVaultHandle, VaultRoot>, VaultError> register_open_vault(
    AppState& state, const std::filesystem::path& folder);

/// The approved folder `root_id_or_path` names (an approved id, or a path whose
/// canonical form has an approved id).
std::expected<std::string, VaultError> resolve_approved_vault(AppState& state, std::string_view root_id_or_path);

/// The open vault of `root_id`; PERMISSION "This vault is not open" otherwise.
std::expected<OpenVaultHandle, VaultError> lookup_open_vault(AppState& state, std::string_view root_id);

/// Removes `root_id` from the open vaults and answers the removed record, which
/// the caller drops after the registry lock is free. An id that is not open is
/// no error.
OpenVaultHandle close_vault(AppState& state, std::string_view root_id);

/// Forgets a vault: no longer approved or listed (an open vault stays open).
void remove_recent_vault(AppState& state, std::string_view root_id);

/// The recent list as the page sees it, newest first.
std::vector<RecentRoot> list_recent_vaults(AppState& state);

/// Writes `list` to recent-vaults.json. `version` orders the saves: a list older
/// than one already written is not written, so the newest always ends on disk.
/// Failures go to standard error only.
void save_recent_vaults(AppState& state, const std::vector<RecentVault>& list, std::uint64_t version);

}  // namespace corvane
