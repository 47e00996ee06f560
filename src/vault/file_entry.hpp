#pragma once

// Metadata of one file-system entry, and the directory entry record the page
// receives.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "vault/error.hpp"

namespace corvane {

/// "file" or "dir". A link is never "dir".
enum class EntryKind : std::uint8_t { file, dir };

std::string_view to_string(EntryKind kind);

/// What a stat of one entry tells, in the units the vault uses.
struct FileStat {
  EntryKind kind = EntryKind::file;
  bool is_link = false;     // only set by reads that do not follow links
  bool is_regular = false;  // a regular file (not a folder, pipe, socket or device)
  std::uint64_t size = 0;   // 0 for a folder
  std::int64_t mtime_us = 0;
  std::int64_t ctime_us = 0;  // birth time where the file system has it, else the modification time
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;
};

/// Fills a FileStat from a statx answer.
FileStat file_stat_from_statx(const struct ::statx& info);

/// One directory entry as the page sees it.
struct FileEntry {
  std::string path;  // vault-relative, "/"-separated
  EntryKind kind = EntryKind::file;
  std::uint64_t size = 0;
  double mtime_ms = 0;
  double ctime_ms = 0;

  bool operator==(const FileEntry&) const = default;
};

/// `{path, kind, size, mtimeMs, ctimeMs}` in this key order.
nlohmann::ordered_json to_json(const FileEntry& entry);

/// The entry for `relative_path` with the given metadata.
FileEntry make_file_entry(std::string_view relative_path, const FileStat& stat);

/// Metadata of `path`, links followed. Nothing there (a missing entry, a
/// missing parent or a dangling link) answers std::nullopt; any other failure is
/// an error carrying `report`.
std::expected<std::optional<FileStat>, VaultError> stat_target(const std::filesystem::path& path,
                                                               std::string_view report);

/// Metadata of `path` itself, without following a final link. Answers the errno
/// of a failure.
std::expected<FileStat, int> lstat_entry(const std::filesystem::path& path);

}  // namespace corvane
