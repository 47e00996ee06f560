/*
 * Builds trash entries from an id of time and random digits, a JSON record, and a folder claimed
 * by writing that record. trash_local_file ties these together: its write expects no file at that
 * path, and this decides whether an id is free. The trashed file itself is not moved here; the
 * caller does that with the returned folder.
 */
#include "sync/vault_trash.hpp"

#include <array>
#include <cstring>

#include <nlohmann/json.hpp>

#include "vault/file_ops.hpp"

namespace corvane::sync {

namespace {

constexpr std::size_t kTimeDigits = 9;
constexpr std::size_t kRandomDigits = 5;
constexpr std::uint64_t kRandomRange = 60'466'176;  // 36 to the power 5
constexpr int kTrashIdAttempts = 8;
constexpr std::string_view kTrashFolder = ".corvane/trash";

}  // namespace

std::string to_base36(std::uint64_t value, std::size_t width) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string digits;
  // Runs at least once, so 0 still gives a digit. Remainders come lowest first and go in front: 36
  // gives "0", then "10", padded to "00010" for width 5. A longer number is not cut.
  do {
    digits.insert(digits.begin(), kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string trash_entry_id(std::uint64_t now_ms, std::uint64_t random) {
  // The remainder keeps the random part within five digits: 60,466,177 becomes 1, written "00001".
  return to_base36(now_ms, kTimeDigits) + "-" + to_base36(random % kRandomRange, kRandomDigits);
}

std::string trash_entry_record(std::string_view id, std::string_view original_path, std::uint64_t size,
                               std::uint64_t trashed_at_ms) {
  nlohmann::ordered_json record;
  record["id"] = std::string(id);
  record["kind"] = "file";
  record["originalPath"] = std::string(original_path);
  record["size"] = size;
  record["trashedAt"] = trashed_at_ms;
  // With the replace handler a path that is not valid UTF-8 still gives a record; the default
  // handler would throw.
  return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<std::string, VaultError> trash_local_file(const std::filesystem::path& vault_root, std::uint64_t now_ms,
                                                        std::string_view path, std::uint64_t size,
                                                        RandomSource& random) {
  for (int attempt = 0; attempt < kTrashIdAttempts; ++attempt) {
    std::array<std::uint8_t, 8> bytes{};
    random.fill(bytes);
    std::uint64_t r = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) r |= std::uint64_t{bytes[i]} << (8 * i);  // little-endian
    const std::string id = trash_entry_id(now_ms, r);
    const std::string folder = std::string(kTrashFolder) + "/" + id;
    const auto written =
        write_file(vault_root, folder + "/entry.json", trash_entry_record(id, path, size, now_ms), Expect::absent());
    if (written) return folder;
    // Only a taken id is worth another attempt, which keeps the time and draws new random digits.
    // Other errors would not be cured by a new id.
    if (written.error().code != VaultErrorCode::exists) return std::unexpected(written.error());
  }
  return std::unexpected(VaultError(VaultErrorCode::exists, "Could not allocate a trash entry", path));
}

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace corvane::sync
