#pragma once

// The file `recent-vaults.json`: the recent list, newest first, the only
// registry state that outlives the process. Read leniently as to keys and
// strictly as to values; written pretty-printed without a final line break.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// The file's name in the application-data folder.
inline constexpr std::string_view kRecentVaultsFile = "recent-vaults.json";

/// One entry of the recent list, in memory and in the file (keys in this order).
struct RecentVault {
  std::string id;  // the vault id when the entry was written (not trusted on reading)
  std::string name;
  std::string path;  // display form
  std::uint64_t last_opened_ms = 0;

  bool operator==(const RecentVault&) const = default;
};

/// The entries of the file's text, or std::nullopt when the text is unreadable:
/// not one array of objects, a missing or repeated one of the four keys, a text
/// field that is not a string, a time that is not a non-negative whole number
/// within 64 bits, or anything but white space after the array.
std::optional<std::vector<RecentVault>> parse_recent_vaults(std::string_view text);

/// The file's text: two-space indentation, no line break after the closing bracket.
std::string serialize_recent_vaults(const std::vector<RecentVault>& list);

}  // namespace corvane
