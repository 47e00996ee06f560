/*
 * Reads whole files up to a cap and creates the private data folder, reporting failures as errno
 * values. Both functions look at what is already there before they act: the reader accepts only
 * regular files, and the folder function accepts an existing folder unchanged.
 */
#include "config/data_files.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
constexpr mode_t kPrivateFolderMode = 0700;

}  // namespace

std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang before the type check below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  }
  std::string content;
  // The extra byte reveals a file above the cap; SIZE_MAX is left alone because adding one would
  // wrap to 0.
  const std::size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  for (;;) {
    if (content.size() >= limit) break;
    const std::size_t want = std::min(kReadChunkBytes, limit - content.size());
    const std::size_t old_size = content.size();
    content.resize(old_size + want);
    const ssize_t got = ::read(fd, content.data() + old_size, want);
    if (got < 0) {
      if (errno == EINTR) {
        // Drops the unread space before trying again, or zero bytes would stay in the content.
        content.resize(old_size);
        continue;
      }
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    content.resize(old_size + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  ::close(fd);
  return content;
}

std::expected<void, int> ensure_private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return std::unexpected(ENOTDIR);
  }
  // The root is its own parent, so there is nothing above it to create.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return std::unexpected(error.value());
  }
  // EEXIST is accepted, as another process may have created the folder since the check above.
  if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return std::unexpected(errno);
  return {};
}

}  // namespace corvane
