#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/try.hpp"
#include "vault/file_ops.hpp"
#include "vault/file_time.hpp"
#include "vault/paths.hpp"

namespace corvane {

namespace {

constexpr unsigned kListMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

struct PendingFolder {
  std::string absolute;
  std::string prefix;
};

bool listable_name(std::string_view name) {
  if (name.starts_with(kTempFilePrefix)) return false;
  // Names other platforms cannot hold (and names that are not UTF-8) stay out
  // of the vault's view, so a listed path is always a valid path.
  return static_cast<bool>(validate_segment(name, {}));
}

}  // namespace

std::expected<std::vector<FileEntry>, VaultError> list_dir(const std::filesystem::path& root, std::string_view dir,
                                                           bool recursive) {
  auto resolved = TRY(resolve_for_write(root, dir));
  auto folder = TRY(stat_target(resolved, dir));
  if (!folder) return std::unexpected(VaultError(VaultErrorCode::not_found, "No such directory", dir));
  if (folder->kind != EntryKind::dir)
    return std::unexpected(VaultError(VaultErrorCode::not_a_dir, "Not a directory", dir));

  std::vector<FileEntry> entries;
  std::vector<PendingFolder> pending{{resolved.string(), std::string(dir)}};
  bool starting = true;
  while (!pending.empty()) {
    PendingFolder current = std::move(pending.back());
    pending.pop_back();
    // Folders below the start are opened without following a link, in case
    // one was swapped in after it was enumerated.
    const int fd = ::open(current.absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (starting ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      if (starting) return std::unexpected(describe_io_error(errno, dir));
      continue;
    }
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
      const int error = errno;
      ::close(fd);
      if (starting) return std::unexpected(describe_io_error(error, dir));
      continue;
    }
    starting = false;
    while (const dirent* item = ::readdir(stream)) {
      const std::string_view name = item->d_name;
      if (name == "." || name == "..") continue;
      if (item->d_type == DT_LNK) continue;  // links are never listed nor followed
      if (!listable_name(name)) continue;
      struct ::statx info {};
      if (::statx(fd, item->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kListMask, &info) != 0) continue;
      const FileStat stat = file_stat_from_statx(info);
      if (stat.is_link) continue;
      if (entries.size() >= kMaxListedEntries) {
        ::closedir(stream);
        return std::unexpected(VaultError(VaultErrorCode::unsupported, "Too many entries to list", dir));
      }
      std::string path;
      if (current.prefix.empty()) {
        path = name;
      } else {
        path.reserve(current.prefix.size() + 1 + name.size());
        path.append(current.prefix).append(1, '/').append(name);
      }
      if (recursive && stat.kind == EntryKind::dir && !(current.prefix.empty() && is_excluded_top_level(name))) {
        std::string absolute;
        absolute.reserve(current.absolute.size() + 1 + name.size());
        absolute.append(current.absolute).append(1, '/').append(name);
        pending.push_back({std::move(absolute), path});
      }
      entries.push_back(
          FileEntry{std::move(path), stat.kind, stat.size, micros_to_ms(stat.mtime_us), micros_to_ms(stat.ctime_us)});
    }
    ::closedir(stream);
  }
  std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace corvane
