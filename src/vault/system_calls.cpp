/*
 * Turns POSIX file calls into functions that answer an errno, and repeats moves that fail for a
 * moment. The retried moves and flush_directory fetch system_calls() anew for each use, so a
 * substitute installed through the shared pointer sees their renames, waits and flushes. Both
 * moves run through with_retry; the non-replacing one then flushes the folders it changed.
 */
#include "vault/system_calls.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

SystemCalls real_calls;
std::atomic<SystemCalls*> current_calls{&real_calls};

// `move` answers 0 or an errno and may run up to kMaxMoveTries times. The wait doubles up to the
// cap: after 240 ms comes min(480, 250) = 250 ms.
template <typename Move>
std::expected<void, int> with_retry(Move move) {
  auto delay = kFirstRetryDelay;
  int error = 0;
  for (int attempt = 1; attempt <= kMaxMoveTries; ++attempt) {
    error = move();
    if (error == 0) return {};
    // Tested before the sleep, so the last failure is answered without another wait.
    if (!is_transient_io_error(error) || attempt == kMaxMoveTries) break;
    system_calls().sleep(delay);
    delay = std::min(delay * 2, kMaxRetryDelay);
  }
  return std::unexpected(error);
}

}  // namespace

std::expected<int, int> SystemCalls::create_exclusive(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::unexpected(errno);
  return fd;
}

int SystemCalls::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SystemCalls::rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system without the no-replace flag: check, then rename. The window
  // between the two is the best such a file system allows.
  struct stat existing {};
  // lstat rather than stat, so a dangling link at `to` counts as existing and is not replaced.
  if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SystemCalls::link(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SystemCalls::write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A zero result would leave `size` unchanged and the loop would never end.
    if (written == 0) return EIO;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Only an interrupted call is repeated. A short read is answered as it is, so a caller wanting
// everything must go on until 0.
std::expected<std::size_t, int> SystemCalls::read_some(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

int SystemCalls::fsync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

void SystemCalls::sleep(std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }

SystemCalls& system_calls() { return *current_calls.load(); }

// The previous pointer is put back on destruction, so nested objects must end in reverse order,
// and `calls` must outlive this one.
ScopedSystemCalls::ScopedSystemCalls(SystemCalls& calls) : previous_(current_calls.exchange(&calls)) {}

ScopedSystemCalls::~ScopedSystemCalls() { current_calls.store(previous_); }

// A lasting refusal gives the same codes, so it is reported only after the whole retry schedule.
bool is_transient_io_error(int errno_value) {
  return errno_value == EACCES || errno_value == EPERM || errno_value == EBUSY || errno_value == ETXTBSY;
}

std::expected<void, int> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to) {
  return with_retry([&] { return system_calls().rename(from, to); });
}

std::expected<void, int> move_no_replace_with_retry(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
  auto moved = with_retry([&] { return system_calls().rename_noreplace(from, to); });
  if (moved) {
    // Write-through: the move is on disk before the caller hears of it.
    flush_directory(to.parent_path());
    if (from.parent_path() != to.parent_path()) flush_directory(from.parent_path());
  }
  return moved;
}

// An empty path, the parent of a bare file name, means the current directory. The result of fsync
// is dropped, so a move still counts as done when flushing fails.
void flush_directory(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  system_calls().fsync(fd);
  ::close(fd);
}

}  // namespace corvane
