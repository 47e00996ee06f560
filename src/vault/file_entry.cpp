/*
 * Reads file metadata through statx and converts it in two stages: to a FileStat with microsecond
 * times, then to a FileEntry with millisecond times, which to_json writes out. Both path lookups
 * share statx_path and differ in whether a final link is followed and in how a missing file is
 * answered.
 */
#include "vault/file_entry.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "vault/file_time.hpp"

namespace corvane {

namespace {

// Holds the fields file_stat_from_statx reads; the birth time is a request that a file system may
// leave unanswered.
constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;

// Hands back the bare errno, so each caller decides which numbers count as failures.
std::expected<FileStat, int> statx_path(const std::filesystem::path& path, int flags) {
  struct ::statx info {};
  if (::statx(AT_FDCWD, path.c_str(), flags, kStatMask, &info) != 0) return std::unexpected(errno);
  return file_stat_from_statx(info);
}

}  // namespace

std::string_view to_string(EntryKind kind) { return kind == EntryKind::dir ? "dir" : "file"; }

// Anything but a folder gets kind `file`, links and devices included; is_link and is_regular tell
// them apart.
FileStat file_stat_from_statx(const struct ::statx& info) {
  FileStat stat;
  const auto type = info.stx_mode & S_IFMT;
  stat.is_link = type == S_IFLNK;
  stat.is_regular = type == S_IFREG;
  stat.kind = type == S_IFDIR ? EntryKind::dir : EntryKind::file;
  stat.size = stat.kind == EntryKind::dir ? 0 : info.stx_size;
  stat.mtime_us = statx_time_us(info.stx_mtime);
  // The status-change time is not a creation time; without a birth time the
  // modification time stands in.
  stat.ctime_us = (info.stx_mask & STATX_BTIME) != 0 ? statx_time_us(info.stx_btime) : stat.mtime_us;
  stat.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  stat.inode = info.stx_ino;
  // Holds the type bits as well as the permissions, so a caller that wants only the latter must
  // mask it.
  stat.mode = info.stx_mode;
  return stat;
}

nlohmann::ordered_json to_json(const FileEntry& entry) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["path"] = entry.path;
  record["kind"] = to_string(entry.kind);
  record["size"] = entry.size;
  record["mtimeMs"] = entry.mtime_ms;
  record["ctimeMs"] = entry.ctime_ms;
  return record;
}

// Zeroes a folder's size again, so the rule also holds for a FileStat filled in elsewhere.
FileEntry make_file_entry(std::string_view relative_path, const FileStat& stat) {
  return FileEntry{std::string(relative_path), stat.kind, stat.kind == EntryKind::dir ? 0 : stat.size,
                   micros_to_ms(stat.mtime_us), micros_to_ms(stat.ctime_us)};
}

// Follows links, so a link whose target is gone also counts as nothing there. Only ENOENT gives
// the empty answer.
std::expected<std::optional<FileStat>, VaultError> stat_target(const std::filesystem::path& path,
                                                               std::string_view report) {
  auto stat = statx_path(path, 0);
  if (stat) return std::optional<FileStat>(*stat);
  if (stat.error() == ENOENT) return std::optional<FileStat>();
  return std::unexpected(describe_io_error(stat.error(), report));
}

// Describes a link itself rather than its target; a missing entry is an error here, ENOENT.
std::expected<FileStat, int> lstat_entry(const std::filesystem::path& path) {
  return statx_path(path, AT_SYMLINK_NOFOLLOW);
}

}  // namespace corvane
