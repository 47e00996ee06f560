#pragma once

// Which vault-relative paths are acceptable, which names are hidden or skipped,
// and how an accepted path becomes a location on disk inside the vault root even
// when the vault holds symbolic links. Every path from the page passes here
// before any disk access.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/error.hpp"

namespace corvane {

inline constexpr std::size_t kMaxRelativePathBytes = 4096;
inline constexpr std::size_t kMaxSegmentBytes = 255;

/// The vault's reserved folder: the one dot-named top-level folder vault
/// operations may reach.
inline constexpr std::string_view kReservedFolder = ".corvane";

/// Prefix of the temporary files of atomic writes; listings and the watcher skip them.
inline constexpr std::string_view kTempFilePrefix = ".corvane-tmp-";

/// Checks a vault-relative path and answers its "/"-separated segments (none for
/// the root, the empty text).
std::expected<std::vector<std::string>, VaultError> validate_relative_path(std::string_view relative_path);

/// Checks one segment; errors carry `report_path`.
std::expected<void, VaultError> validate_segment(std::string_view segment, std::string_view report_path);

/// A Windows device name (con, prn, aux, nul, conin$, conout$, com0-9, lpt0-9
/// and the superscript digits) judged on the stem before the first dot. Vaults
/// stay valid on every platform, so these are refused on Linux too.
bool is_reserved_device_name(std::string_view segment);

/// A name starting with "." or equal to "node_modules" (ASCII case-insensitive).
bool is_skipped_name(std::string_view name);

/// A skipped name other than exactly ".corvane".
bool is_excluded_top_level(std::string_view name);

/// The lexical rule: the first segment must not be an excluded top-level name.
std::expected<void, VaultError> check_hidden_top_level(std::string_view relative_path);

/// The same rule applied to the real location of `absolute_path` (links and
/// spellings resolved): refuses a location whose nearest existing ancestor
/// lies inside an excluded top-level folder of the vault. With
/// `follow_final_link` false, a final link is judged by the folder holding it.
std::expected<void, VaultError> check_hidden_top_level(const std::filesystem::path& root,
                                                       const std::filesystem::path& absolute_path,
                                                       std::string_view relative_path, bool follow_final_link);

/// How path components are compared when testing containment.
enum class PathCase {
  exact,        // byte for byte (Linux: `Notes` and `notes` are different folders)
  insensitive,  // full Unicode lower case (case-insensitive file systems)
};

/// The comparison this platform's file systems use.
inline constexpr PathCase kPlatformPathCase = PathCase::exact;

/// When `path` lies at or below `base` (both absolute), the components of `path`
/// that remain below it (none when equal); std::nullopt when it is not below.
std::optional<std::vector<std::string>> strip_root_prefix(const std::filesystem::path& path,
                                                          const std::filesystem::path& base,
                                                          PathCase path_case = kPlatformPathCase);

/// Resolves `relative_path` below the trusted canonical `root`, following links
/// on the way only while they stay inside the root. A final link is answered as
/// itself unless `follow_final_link` is set. A path whose first missing segment
/// has more segments after it answers the lexical continuation.
std::expected<std::filesystem::path, VaultError> resolve_in_vault(const std::filesystem::path& root,
                                                                  std::string_view relative_path,
                                                                  bool follow_final_link);

/// The checked resolution of reads, listings, folder creation and writes:
/// resolve_in_vault following a final link, then both forms of the hidden
/// top-level rule.
std::expected<std::filesystem::path, VaultError> resolve_for_write(const std::filesystem::path& root,
                                                                   std::string_view relative_path);

}  // namespace corvane
