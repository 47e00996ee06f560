#pragma once

// The small state sync keeps on this device, outside every vault, in the
// folder `sync` of the data folder: the signed-in account, this device's
// identity and one record per synced vault. Every file is compact JSON written
// through atomic_write; reading never fails (a missing or damaged file reads
// as none). No lock guards these files: each operation is one read, one
// atomic replace or one delete.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "sync/clock.hpp"
#include "sync/scope_options.hpp"
#include "sync/sync_state.hpp"

namespace corvane::sync {

/// The signed-in Google account, as far as this device knows it.
struct Account {
  std::optional<std::string> email;

  bool operator==(const Account&) const = default;
};

/// This installation as the other devices of a synced vault know it.
struct Device {
  std::string id;  // "d" and 16 hexadecimal digits; survives renames
  std::string name;

  bool operator==(const Device&) const = default;
};

/// What this device keeps about one synced vault.
struct VaultRecord {
  bool enabled = false;
  ScopeOptions scope;
  VaultSyncState state;
  std::optional<std::uint64_t> last_sync_ms;  // end of the latest successful run
  std::optional<std::string> last_error;      // message of the latest run when it failed
  std::vector<std::string> last_conflicts;    // conflict copies of the latest run that made any
  std::vector<std::string> too_large;         // paths the last run skipped for their size

  bool operator==(const VaultRecord&) const = default;
};

/// The largest state file written: 64 MiB.
inline constexpr std::size_t kMaxStateFileBytes = 64ull * 1024 * 1024;
/// The device name used when the given one is blank.
inline constexpr std::string_view kFallbackDeviceName = "This device";

inline constexpr std::string_view kAccountFile = "account.json";
inline constexpr std::string_view kDeviceFile = "device.json";

/// "vault-<id>.json"
std::string vault_record_file_name(std::string_view vault_id);

// Records and their JSON forms. The readers follow one rule: an unlisted key
// is ignored; a listed key repeated, a required key missing or a value of the
// wrong type makes the whole record unreadable.

JsonRecord to_json(const ScopeOptions& scope);
JsonRecord to_json(const VaultRecord& record);
JsonRecord to_json(const Device& device);
JsonRecord to_json(const Account& account);

/// Reads a scope object; missing areas are on.
std::expected<ScopeOptions, std::string> scope_from_json(const JsonValue& value);
std::expected<VaultRecord, std::string> parse_vault_record(std::string_view text);
std::expected<Device, std::string> parse_device(std::string_view text);
std::expected<Account, std::string> parse_account(std::string_view text);

// The store's operations, each given the state folder.

/// The account of `account.json`, or none when missing or unreadable.
std::optional<Account> read_account(const std::filesystem::path& state_folder);
/// Writes `account.json`; fails with the write error's message.
std::expected<void, std::string> save_account(const std::filesystem::path& state_folder, const Account& account);
/// Removes `account.json`; a missing file is no failure.
std::expected<void, std::string> remove_account(const std::filesystem::path& state_folder);

/// This installation's device, named `device_name` trimmed of white space (or
/// "This device" when blank). Keeps a stored id that begins with "d"; writes
/// the file only when the name changed or no usable device was stored, and
/// answers the device even when that write fails.
Device load_or_create_device(const std::filesystem::path& state_folder, std::string_view device_name,
                             RandomSource& random);
std::expected<void, std::string> save_device(const std::filesystem::path& state_folder, const Device& device);

/// The record of vault `vault_id`, or none: for an id that is not of the
/// vault-id form, a missing file, or a damaged record alike.
std::optional<VaultRecord> read_vault_record(const std::filesystem::path& state_folder, std::string_view vault_id);
/// Fails with "invalid vault id", a serialisation text or the write error's
/// message; a failed save leaves the previous file whole.
std::expected<void, std::string> save_vault_record(const std::filesystem::path& state_folder, std::string_view vault_id,
                                                   const VaultRecord& record);
/// Deletes the record of a well-formed id. A missing file is success; any
/// other failure is answered, and most callers ignore it.
std::expected<void, std::string> remove_vault_record(const std::filesystem::path& state_folder,
                                                     std::string_view vault_id);
/// Deletes every "vault-<id>.json" whose id is well formed; other files stay.
void remove_all_vault_records(const std::filesystem::path& state_folder);

}  // namespace corvane::sync
