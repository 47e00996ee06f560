/*
 * Turns the account, device and vault records into JSON files in the state folder and back. Saving
 * goes from a to_json form through write_state_file to an atomic replace; reading goes from the
 * whole file through a parse function, whose error text the read functions drop, answering none.
 * The writers and parsers share their key names only by convention, so a key must be changed on
 * both sides together. Vault records are reached by an id whose form is checked before a file is
 * touched.
 */
#include "sync/store.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

#include "base/try.hpp"
#include "base/unicode_text.hpp"
#include "base/utf8.hpp"
#include "sync/ids.hpp"
#include "vault/atomic_write.hpp"
#include "vault/error.hpp"

namespace corvane::sync {

namespace {

constexpr std::string_view kRecordPrefix = "vault-";
constexpr std::string_view kRecordSuffix = ".json";

// An empty file gives an empty string, not none, and is left to the parser to judge. The extra
// parentheses around the first iterator keep the line from being read as a function declaration.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

// The value is serialised in full before the file is touched, so a value that cannot be written as
// JSON leaves the old file as it was.
std::expected<void, std::string> write_state_file(const std::filesystem::path& state_folder, std::string_view name,
                                                  const JsonRecord& value) {
  auto bytes = TRY(write_compact_json(value));
  auto written = atomic_write(state_folder / name, bytes, kMaxStateFileBytes, Expect::any(), name);
  if (!written) return std::unexpected(written.error().message);
  return {};
}

std::expected<void, std::string> remove_state_file(const std::filesystem::path& state_folder, std::string_view name) {
  const auto path = state_folder / name;
  // A file that is already gone counts as removed, which makes repeated removal harmless. The path
  // is built beforehand so that no other call comes between unlink and the reading of errno.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return std::unexpected(describe_io_error(errno, name).message);
}

std::expected<std::vector<std::string>, std::string> read_string_list(const JsonValue* value, std::string_view key) {
  std::vector<std::string> items;
  // A null pointer stands for an absent key and gives an empty list.
  if (value == nullptr) return items;
  for (const auto& item : *value) {
    if (!item.is_string()) return std::unexpected("`" + std::string(key) + "` holds a value that is not a string");
    items.push_back(item.get<std::string>());
  }
  return items;
}

std::expected<HashCacheEntry, std::string> hash_entry_from_json(const JsonValue& value) {
  JsonObjectReader reader(value, "hash cache entry");
  HashCacheEntry entry;
  entry.size = reader.required_unsigned("size");
  entry.mtime_us = reader.required_signed("mtimeUs");
  entry.sha256 = reader.required_string("sha256");
  if (!reader.ok()) return std::unexpected(*reader.error());
  return entry;
}

// The id and name are required, while absent `base` or `hashes` give empty maps. One bad entry in
// either map fails the whole state, and with it the vault record around it.
std::expected<VaultSyncState, std::string> state_from_json(const JsonValue& value) {
  JsonObjectReader reader(value, "state");
  VaultSyncState state;
  state.sync_vault_id = reader.required_string("syncVaultId");
  state.name = reader.required_string("name");
  const JsonValue* base = reader.optional_object("base");
  const JsonValue* hashes = reader.optional_object("hashes");
  if (!reader.ok()) return std::unexpected(*reader.error());
  if (base != nullptr) {
    for (const auto& [path, digest] : base->items()) {
      if (!digest.is_string()) return std::unexpected("state: `base` holds a value that is not a string");
      state.base.emplace(path, digest.get<std::string>());
    }
  }
  if (hashes != nullptr) {
    for (const auto& [path, entry] : hashes->items()) {
      auto parsed = TRY(hash_entry_from_json(entry));
      state.hashes.emplace(path, std::move(parsed));
    }
  }
  return state;
}

JsonRecord state_to_json(const VaultSyncState& state) {
  // Starting from object() makes an empty map come out as {}, the kind of value state_from_json
  // asks for.
  JsonRecord base = JsonRecord::object();
  for (const auto& [path, digest] : state.base) base[path] = digest;
  JsonRecord hashes = JsonRecord::object();
  for (const auto& [path, entry] : state.hashes) {
    hashes[path] = JsonRecord{{"size", entry.size}, {"mtimeUs", entry.mtime_us}, {"sha256", entry.sha256}};
  }
  return JsonRecord{{"syncVaultId", state.sync_vault_id},
                    {"name", state.name},
                    {"base", std::move(base)},
                    {"hashes", std::move(hashes)}};
}

template <typename T>
JsonRecord optional_to_json(const std::optional<T>& value) {
  return value ? JsonRecord(*value) : JsonRecord(nullptr);
}

}  // namespace

// Joins the parts without checking the id: "v1" would give "vault-v1.json". The read, save and
// remove functions check its form before they call this.
std::string vault_record_file_name(std::string_view vault_id) {
  return std::string(kRecordPrefix) + std::string(vault_id) + std::string(kRecordSuffix);
}

JsonRecord to_json(const ScopeOptions& scope) {
  return JsonRecord{
      {"config", scope.config}, {"themes", scope.themes}, {"snippets", scope.snippets}, {"bookmarks", scope.bookmarks}};
}

// The keys must match those in parse_vault_record. A mismatch in `enabled` or `state` would make
// saved records unreadable, and sync_vault would then answer that sync is not enabled.
JsonRecord to_json(const VaultRecord& record) {
  return JsonRecord{{"enabled", record.enabled},
                    {"scope", to_json(record.scope)},
                    {"state", state_to_json(record.state)},
                    {"lastSyncMs", optional_to_json(record.last_sync_ms)},
                    {"lastError", optional_to_json(record.last_error)},
                    {"lastConflicts", record.last_conflicts},
                    {"tooLarge", record.too_large}};
}

JsonRecord to_json(const Device& device) { return JsonRecord{{"id", device.id}, {"name", device.name}}; }

JsonRecord to_json(const Account& account) { return JsonRecord{{"email", optional_to_json(account.email)}}; }

// An object holding only "themes": false turns themes off and leaves the other three on. A value
// of the wrong type also passes through value_or as true, but the reader remembers the error and
// the check at the end refuses the scope.
std::expected<ScopeOptions, std::string> scope_from_json(const JsonValue& value) {
  JsonObjectReader reader(value, "scope");
  ScopeOptions scope;
  scope.config = reader.optional_bool("config").value_or(true);
  scope.themes = reader.optional_bool("themes").value_or(true);
  scope.snippets = reader.optional_bool("snippets").value_or(true);
  scope.bookmarks = reader.optional_bool("bookmarks").value_or(true);
  if (!reader.ok()) return std::unexpected(*reader.error());
  return scope;
}

// Works in two passes: the reader first collects the top-level values, then the nested ones are
// parsed. The pointers and the `state` reference lead into `document`, which must outlive them,
// and they may be used only after reader.ok() has held.
std::expected<VaultRecord, std::string> parse_vault_record(std::string_view text) {
  auto document = TRY(parse_strict_json(text));
  JsonObjectReader reader(document, "vault record");
  VaultRecord record;
  record.enabled = reader.required_bool("enabled");
  const JsonValue* scope = reader.optional_object("scope");
  const JsonValue& state = reader.required_object("state");
  record.last_sync_ms = reader.optional_unsigned("lastSyncMs");
  record.last_error = reader.optional_string("lastError");
  const JsonValue* conflicts = reader.optional_array("lastConflicts");
  const JsonValue* too_large = reader.optional_array("tooLarge");
  if (!reader.ok()) return std::unexpected(*reader.error());

  if (scope != nullptr) {
    auto parsed = TRY(scope_from_json(*scope));
    record.scope = parsed;
  }
  auto parsed_state = TRY(state_from_json(state));
  record.state = std::move(parsed_state);
  auto conflict_list = TRY(read_string_list(conflicts, "lastConflicts"));
  record.last_conflicts = std::move(conflict_list);
  auto too_large_list = TRY(read_string_list(too_large, "tooLarge"));
  record.too_large = std::move(too_large_list);
  return record;
}

std::expected<Device, std::string> parse_device(std::string_view text) {
  auto document = TRY(parse_strict_json(text));
  JsonObjectReader reader(document, "device");
  Device device{reader.required_string("id"), reader.required_string("name")};
  if (!reader.ok()) return std::unexpected(*reader.error());
  return device;
}

std::expected<Account, std::string> parse_account(std::string_view text) {
  auto document = TRY(parse_strict_json(text));
  JsonObjectReader reader(document, "account");
  // An account without an email is still an account; only a malformed one is an error.
  Account account{reader.optional_string("email")};
  if (!reader.ok()) return std::unexpected(*reader.error());
  return account;
}

std::optional<Account> read_account(const std::filesystem::path& state_folder) {
  auto text = read_whole_file(state_folder / kAccountFile);
  if (!text) return std::nullopt;
  auto account = parse_account(*text);
  if (!account) return std::nullopt;
  return *account;
}

std::expected<void, std::string> save_account(const std::filesystem::path& state_folder, const Account& account) {
  return write_state_file(state_folder, kAccountFile, to_json(account));
}

std::expected<void, std::string> remove_account(const std::filesystem::path& state_folder) {
  return remove_state_file(state_folder, kAccountFile);
}

Device load_or_create_device(const std::filesystem::path& state_folder, std::string_view device_name,
                             RandomSource& random) {
  std::string name(trim_unicode_white_space(device_name));
  if (name.empty()) name = kFallbackDeviceName;

  std::optional<Device> stored;
  if (auto text = read_whole_file(state_folder / kDeviceFile)) {
    if (auto parsed = parse_device(*text)) stored = std::move(*parsed);
  }
  // The emptiness test must come before front(), which is undefined on an empty string. If the
  // stored name is "Laptop" and the given one "Desk", a usable id is kept and saved with "Desk";
  // an unusable id is replaced even when the names agree.
  const bool usable_id = stored && !stored->id.empty() && stored->id.front() == 'd';
  if (usable_id && stored->name == name) return *stored;

  Device device{usable_id ? stored->id : new_device_id(random), name};
  // A failed save is tried again by the next call; the device stands meanwhile.
  (void)save_device(state_folder, device);
  return device;
}

std::expected<void, std::string> save_device(const std::filesystem::path& state_folder, const Device& device) {
  return write_state_file(state_folder, kDeviceFile, to_json(device));
}

std::optional<VaultRecord> read_vault_record(const std::filesystem::path& state_folder, std::string_view vault_id) {
  if (!is_valid_vault_id(vault_id)) return std::nullopt;
  auto text = read_whole_file(state_folder / vault_record_file_name(vault_id));
  if (!text) return std::nullopt;
  auto record = parse_vault_record(*text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

std::expected<void, std::string> save_vault_record(const std::filesystem::path& state_folder, std::string_view vault_id,
                                                   const VaultRecord& record) {
  if (!is_valid_vault_id(vault_id)) return std::unexpected(std::string("invalid vault id"));
  return write_state_file(state_folder, vault_record_file_name(vault_id), to_json(record));
}

std::expected<void, std::string> remove_vault_record(const std::filesystem::path& state_folder,
                                                     std::string_view vault_id) {
  // Success, since save_vault_record refuses such an id and so there is no record to remove.
  if (!is_valid_vault_id(vault_id)) return {};
  return remove_state_file(state_folder, vault_record_file_name(vault_id));
}

// Gathers the ids first and deletes afterwards, because removing entries during a directory walk
// leaves it unspecified what the walk still sees. A folder that cannot be opened means nothing to
// do, and a failed removal does not stop the others.
void remove_all_vault_records(const std::filesystem::path& state_folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(state_folder, error);
  if (error) return;
  std::vector<std::string> ids;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (!is_valid_utf8(name) || !name.starts_with(kRecordPrefix) || !name.ends_with(kRecordSuffix)) continue;
    // The prefix ends in "-" and the suffix starts with ".", so they cannot overlap and the length
    // cannot go below zero. For "vault-v1.json" it is 13 - 6 - 5 = 2, giving "v1".
    const std::string id = name.substr(kRecordPrefix.size(), name.size() - kRecordPrefix.size() - kRecordSuffix.size());
    if (is_valid_vault_id(id)) ids.push_back(id);
  }
  for (const auto& id : ids) (void)remove_vault_record(state_folder, id);
}

}  // namespace corvane::sync
