/*
 * Keeps the recent, approved and open vaults in step under the registry mutex and writes the
 * recent list to disk. load_vault_registry builds the state from the file; register_open_vault
 * adds a folder to all three sets, and the other functions look up, remove or list entries. A
 * change to the recent list raises its version and copies the list under the same lock, and
 * save_recent_vaults uses that number to drop outdated copies. Entries are matched by an id
 * recomputed from their path, since the one read from the file may be wrong.
 */
#include "config/vault_registry.hpp"

#include <cstdio>
#include <system_error>

#include "base/try.hpp"
#include "config/app_state.hpp"
#include "config/data_files.hpp"
#include "config/vault_id.hpp"
#include "vault/atomic_write.hpp"
#include "vault/file_ops.hpp"
#include "vault/file_time.hpp"

namespace corvane {

namespace {

constexpr std::string_view kNotApproved = "This folder has not been approved. Choose it with the folder picker first.";
constexpr std::string_view kNotOpen = "This vault is not open";

std::uint64_t clock_ms() {
  const auto now = now_ms();
  // A negative time would become a huge number in the cast, so it counts as 0.
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

}  // namespace

nlohmann::ordered_json to_json(const VaultRoot& root) {
  return {{"rootId", root.root_id}, {"name", root.name}, {"displayPath", root.display_path}};
}

nlohmann::ordered_json to_json(const RecentRoot& root) {
  return {{"rootId", root.root_id},
          {"name", root.name},
          {"displayPath", root.display_path},
          {"lastOpenedMs", root.last_opened_ms},
          {"exists", root.exists}};
}

// A missing, unreadable or malformed file is not an error: the state starts with an empty list and
// nothing approved.
std::shared_ptr<AppState> load_vault_registry(const std::filesystem::path& data_folder) {
  auto state = std::make_shared<AppState>();
  state->data_folder = data_folder;
  state->recent_path = data_folder / kRecentVaultsFile;
  state->config_path = data_folder / "config.json";
  if (auto text = read_regular_file(state->recent_path, SIZE_MAX)) {
    if (auto list = parse_recent_vaults(*text)) {
      // Cut before the loop below, so that entries past the 24th are not approved either.
      if (list->size() > kMaxRecentVaults) list->resize(kMaxRecentVaults);
      for (const auto& entry : *list) state->registry.approved[vault_id_for_path(entry.path)] = entry.path;
      state->registry.recent = std::move(*list);
    }
  }
  return state;
}

std::expected<std::pair<OpenVaultHandle, VaultRoot>, VaultError> register_open_vault(
    AppState& state, const std::filesystem::path& folder) {
  auto canonical = TRY(canonical_vault_dir(folder));
  const std::string display = display_path(canonical);
  const std::string id = vault_id_for_path(display);
  VaultRoot root{id, vault_name(canonical, display), display};

  OpenVaultHandle vault;
  std::vector<RecentVault> copy;
  std::uint64_t version = 0;
  {
    auto& registry = state.registry;
    std::lock_guard lock(registry.mutex);
    registry.approved[id] = display;
    // An entry written under an older id (a hand-edited file, a path that now
    // hashes differently) still names this folder: matching the recomputed id
    // too keeps one entry per vault.
    std::erase_if(registry.recent,
                  [&](const RecentVault& entry) { return entry.id == id || vault_id_for_path(entry.path) == id; });
    // With 24 entries already listed this makes 25, and the next line drops the last one. Its
    // approval stays in `approved` all the same.
    registry.recent.insert(registry.recent.begin(), RecentVault{id, root.name, display, clock_ms()});
    if (registry.recent.size() > kMaxRecentVaults) registry.recent.resize(kMaxRecentVaults);
    // Opening a folder that is already open must give the existing record, so that all holders
    // share one watcher and one recent_writes. A new slot holds null only until the next line,
    // still under the lock.
    auto [slot, inserted] = registry.open.try_emplace(id);
    if (inserted) slot->second = std::make_shared<OpenVault>(canonical);
    vault = slot->second;
    // List and number are taken under one lock, so a higher version means a later list. The first
    // number is 1, which leaves 0 free for a save without ordering.
    copy = registry.recent;
    version = ++registry.recent_version;
  }
  // The opening goes on while the list reaches the disk.
  state.recent_writer.post([&state, copy = std::move(copy), version] { save_recent_vaults(state, copy, version); });
  return std::pair{std::move(vault), std::move(root)};
}

// An approved id is answered at once; other text is tried as a path. The refusals are all alike,
// so the answer does not tell a missing folder from one that was not approved.
std::expected<std::string, VaultError> resolve_approved_vault(AppState& state, std::string_view text) {
  const VaultError refused(VaultErrorCode::permission, std::string(kNotApproved));
  auto& registry = state.registry;
  std::lock_guard lock(registry.mutex);
  if (const auto found = registry.approved.find(std::string(text)); found != registry.approved.end()) {
    return found->second;
  }
  // A NUL would cut the path short at the system call and name another folder.
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::unexpected(refused);
  std::error_code error;
  const auto canonical = std::filesystem::canonical(std::filesystem::path(std::string(text)), error);
  if (error) return std::unexpected(refused);
  // Canonicalizing first resolves links and `..`, so a path is judged by the folder it really
  // leads to.
  const auto found = registry.approved.find(vault_id_for_path(display_path(canonical)));
  if (found == registry.approved.end()) return std::unexpected(refused);
  return found->second;
}

std::expected<OpenVaultHandle, VaultError> lookup_open_vault(AppState& state, std::string_view root_id) {
  auto& registry = state.registry;
  std::lock_guard lock(registry.mutex);
  const auto found = registry.open.find(std::string(root_id));
  if (found == registry.open.end())
    return std::unexpected(VaultError(VaultErrorCode::permission, std::string(kNotOpen)));
  // The caller gets its own shared handle, which stays valid even if close_vault removes the entry
  // meanwhile.
  return found->second;
}

OpenVaultHandle close_vault(AppState& state, std::string_view root_id) {
  auto& registry = state.registry;
  std::lock_guard lock(registry.mutex);
  const auto found = registry.open.find(std::string(root_id));
  if (found == registry.open.end()) return nullptr;
  // Erasing the entry with its handle inside could destroy the vault and its watcher while the
  // registry is locked; moving the handle out leaves that to the caller.
  OpenVaultHandle removed = std::move(found->second);
  registry.open.erase(found);
  return removed;
}

void remove_recent_vault(AppState& state, std::string_view root_id) {
  std::vector<RecentVault> copy;
  std::uint64_t version = 0;
  {
    auto& registry = state.registry;
    std::lock_guard lock(registry.mutex);
    registry.approved.erase(std::string(root_id));
    std::erase_if(registry.recent, [&](const RecentVault& entry) { return vault_id_for_path(entry.path) == root_id; });
    copy = registry.recent;
    version = ++registry.recent_version;
  }
  // Runs on the calling thread, unlike the posted save in register_open_vault, but after the lock
  // is released, so disk work does not hold up other registry calls.
  save_recent_vaults(state, copy, version);
}

std::vector<RecentRoot> list_recent_vaults(AppState& state) {
  std::vector<RecentVault> copy;
  {
    auto& registry = state.registry;
    std::lock_guard lock(registry.mutex);
    copy = registry.recent;
  }
  std::vector<RecentRoot> roots;
  roots.reserve(copy.size());
  for (auto& entry : copy) {
    std::error_code error;
    const bool exists = std::filesystem::is_directory(std::filesystem::path(entry.path), error) && !error;
    // Braced initializers run left to right: the id is computed before entry.path is moved from.
    // Another order would hash a moved-from string.
    roots.push_back(RecentRoot{vault_id_for_path(entry.path), std::move(entry.name), std::move(entry.path),
                               entry.last_opened_ms, exists});
  }
  return roots;
}

void save_recent_vaults(AppState& state, const std::vector<RecentVault>& list, std::uint64_t version) {
  // Copies are taken under the registry lock but written after it: without
  // this order an older copy could land on disk after a newer one.
  std::lock_guard lock(state.recent_save_mutex);
  // If version 5 was saved first, version 4 is dropped here; version 0 skips the test.
  if (version != 0 && version <= state.recent_saved_version) return;
  // Set before the write, so a save that fails below also keeps older numbered lists from being
  // written after it.
  state.recent_saved_version = version;

  std::string text;
  try {
    text = serialize_recent_vaults(list);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "[corvane] could not save the recent vaults list: %s\n",
                 VaultError(VaultErrorCode::io, error.what()).diagnostic_text().c_str());
    return;
  }
  if (auto folder = ensure_private_folder(state.data_folder); !folder) {
    std::fprintf(stderr, "[corvane] could not save the recent vaults list: %s\n",
                 describe_io_error(folder.error(), kRecentVaultsFile).diagnostic_text().c_str());
    return;
  }
  auto written = atomic_write(state.recent_path, text, kMaxRecentFileBytes, Expect::any(), kRecentVaultsFile);
  if (!written) {
    std::fprintf(stderr, "[corvane] could not save the recent vaults list: %s\n",
                 written.error().diagnostic_text().c_str());
  }
}

}  // namespace corvane
