#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/try.hpp"
#include "vault/file_ops.hpp"
#include "vault/paths.hpp"
#include "vault/unique_fd.hpp"

namespace corvane {

namespace {

constexpr std::string_view kOnlyInsideReserved = "Permanent deletion is only allowed inside .corvane/";

int remove_tree(int parent, const std::string& name);

// Removes one entry of an open folder: a folder with everything below it,
// anything else (links included) as a plain name. Answers 0 or an errno.
int remove_any(int parent, const std::string& name, bool is_folder_hint) {
  if (is_folder_hint) return remove_tree(parent, name);
  if (::unlinkat(parent, name.c_str(), 0) == 0) return 0;
  // A folder swapped in since the folder was read.
  if (errno == EISDIR) return remove_tree(parent, name);
  return errno;
}

// Walks by descriptors opened with O_NOFOLLOW, so no link met on the way, even
// one swapped in during the walk, is ever followed: links are removed as names.
int remove_tree(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return ::unlinkat(parent, name.c_str(), 0) == 0 ? 0 : errno;
    return errno;
  }
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  std::vector<std::pair<std::string, bool>> children;
  while (const dirent* item = ::readdir(stream)) {
    const std::string_view child = item->d_name;
    if (child == "." || child == "..") continue;
    children.emplace_back(child, item->d_type == DT_DIR || item->d_type == DT_UNKNOWN);
  }
  int error = 0;
  for (const auto& [child, folder_hint] : children) {
    error = remove_any(::dirfd(stream), child, folder_hint);
    if (error != 0) break;
  }
  ::closedir(stream);
  if (error != 0) return error;
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

std::expected<void, VaultError> delete_permanently(const std::filesystem::path& root, std::string_view path,
                                                   bool recursive) {
  auto segments = TRY(validate_relative_path(path));
  if (segments.empty())
    return std::unexpected(VaultError(VaultErrorCode::invalid_path, "Cannot remove the vault root", path));
  auto resolved = TRY(resolve_in_vault(root, path, false));
  const auto refused = [&] { return VaultError(VaultErrorCode::permission, std::string(kOnlyInsideReserved), path); };
  if (segments.size() == 1 || segments.front() != kReservedFolder) return std::unexpected(refused());

  const auto reserved = root / kReservedFolder;
  auto reserved_stat = lstat_entry(reserved);
  if (!reserved_stat) return std::unexpected(describe_io_error(reserved_stat.error(), path));
  if (reserved_stat->is_link || reserved_stat->kind != EntryKind::dir) {
    return std::unexpected(VaultError(VaultErrorCode::permission,
                                      ".corvane is not a regular folder; refusing to delete through it", path));
  }
  // A link on the way that leads elsewhere resolves outside the reserved folder.
  auto inside = strip_root_prefix(resolved, reserved, PathCase::exact);
  if (!inside || inside->empty()) return std::unexpected(refused());

  // Re-walk the remainder by descriptors without following links, so what is
  // deleted is what was checked even if a link is swapped in meanwhile.
  UniqueFd folder(::open(reserved.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) return std::unexpected(describe_io_error(errno, path));
  for (std::size_t i = 0; i + 1 < inside->size(); ++i) {
    UniqueFd next(::openat(folder.get(), (*inside)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return std::unexpected(describe_io_error(errno, path));
    folder = std::move(next);
  }
  const std::string& name = inside->back();
  struct stat target {};
  if (::fstatat(folder.get(), name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(describe_io_error(errno, path));
  }
  int error = 0;
  if (S_ISLNK(target.st_mode)) {
    // Some platforms keep links to folders as folders; the second attempt's result counts.
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0) {
      error = ::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    }
  } else if (S_ISDIR(target.st_mode)) {
    if (recursive) {
      error = remove_tree(folder.get(), name);
    } else if (::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) != 0) {
      error = errno;
    }
  } else if (::unlinkat(folder.get(), name.c_str(), 0) != 0) {
    error = errno;
  }
  if (error != 0) return std::unexpected(describe_io_error(error, path));
  return {};
}

}  // namespace corvane
