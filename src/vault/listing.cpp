#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>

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

// A large vault's listing is mostly one statx per entry, each a short wait on
// the kernel: the folders of one depth are listed on a few threads side by side.
constexpr unsigned kListingThreads = 4;

// What listing one folder found: its entries, and (in a recursive listing) its
// folders still to list.
struct FolderListing {
  std::vector<FileEntry> entries;
  std::vector<PendingFolder> folders;
};

bool listable_name(std::string_view name) {
  if (name.starts_with(kTempFilePrefix)) return false;
  // Names other platforms cannot hold (and names that are not UTF-8) stay out
  // of the vault's view, so a listed path is always a valid path.
  return static_cast<bool>(validate_segment(name, {}));
}

// Lists one folder into `found`. Folders below the start are opened without
// following a link, in case one was swapped in after it was enumerated; a
// folder that cannot be opened there is left out (its error is the errno).
int list_folder(const PendingFolder& current, bool starting, bool recursive, FolderListing& found) {
  const int fd = ::open(current.absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (starting ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  while (const dirent* item = ::readdir(stream)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (item->d_type == DT_LNK) continue;  // links are never listed nor followed
    if (!listable_name(name)) continue;
    // Past the cap the listing is refused: reading on would only hold more memory.
    if (found.entries.size() > kMaxListedEntries) break;
    struct ::statx info {};
    if (::statx(fd, item->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kListMask, &info) != 0) continue;
    const FileStat stat = file_stat_from_statx(info);
    if (stat.is_link) continue;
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
      found.folders.push_back({std::move(absolute), path});
    }
    found.entries.push_back(
        FileEntry{std::move(path), stat.kind, stat.size, micros_to_ms(stat.mtime_us), micros_to_ms(stat.ctime_us)});
  }
  ::closedir(stream);
  return 0;
}

// Lists `folders` into `found` (one slot each), on up to kListingThreads
// threads; the calling thread takes its share.
void list_folders(const std::vector<PendingFolder>& folders, bool recursive, std::vector<FolderListing>& found) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i = next++; i < folders.size(); i = next++) list_folder(folders[i], false, recursive, found[i]);
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t helpers_wanted = std::min<std::size_t>({folders.size(), kListingThreads, cores}) - 1;
  std::vector<std::jthread> helpers;
  try {
    while (helpers.size() < helpers_wanted) helpers.emplace_back(drain);
  } catch (const std::system_error&) {
    // No thread to spare: the folders left are listed on this one.
  }
  drain();
}

}  // namespace

std::expected<std::vector<FileEntry>, VaultError> list_dir(const std::filesystem::path& root, std::string_view dir,
                                                           bool recursive) {
  auto resolved = TRY(resolve_for_write(root, dir));
  auto folder = TRY(stat_target(resolved, dir));
  if (!folder) return std::unexpected(VaultError(VaultErrorCode::not_found, "No such directory", dir));
  if (folder->kind != EntryKind::dir)
    return std::unexpected(VaultError(VaultErrorCode::not_a_dir, "Not a directory", dir));

  const auto too_many = [&] { return VaultError(VaultErrorCode::unsupported, "Too many entries to list", dir); };
  FolderListing start;
  if (const int error = list_folder({resolved.string(), std::string(dir)}, true, recursive, start); error != 0) {
    return std::unexpected(describe_io_error(error, dir));
  }
  std::vector<FileEntry> entries = std::move(start.entries);
  if (entries.size() > kMaxListedEntries) return std::unexpected(too_many());
  // Depth by depth: each round lists the folders the one before found.
  std::vector<PendingFolder> pending = std::move(start.folders);
  while (!pending.empty()) {
    std::vector<FolderListing> found(pending.size());
    list_folders(pending, recursive, found);
    pending.clear();
    for (auto& listing : found) {
      if (listing.entries.size() > kMaxListedEntries - entries.size()) return std::unexpected(too_many());
      std::move(listing.entries.begin(), listing.entries.end(), std::back_inserter(entries));
      std::move(listing.folders.begin(), listing.folders.end(), std::back_inserter(pending));
    }
  }
  std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace corvane
