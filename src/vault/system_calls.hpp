#pragma once

// The few system calls whose failures matter to atomic writes and moves, behind
// one replaceable object. The program always uses the real calls; tests (which
// run as root, so access rights cannot make a call fail) install a substitute to
// inject failures and to observe the retry schedule without waiting.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>

namespace corvane {

/// Each call answers 0 on success or the errno of its failure.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  /// Creates a new file exclusively (EEXIST when any entry has that name) and
  /// answers its descriptor.
  virtual std::expected<int, int> create_exclusive(const std::filesystem::path& path);
  /// Replacing rename.
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
  /// Rename that fails with EEXIST when `to` exists.
  virtual int rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);
  /// Hard link `to` → the file at `from`; fails with EEXIST when `to` exists.
  virtual int link(const std::filesystem::path& from, const std::filesystem::path& to);
  /// Writes all of `size` bytes to `fd`, retrying short writes.
  virtual int write_all(int fd, const char* data, std::size_t size);
  /// Reads up to `size` bytes; answers the count read (0 at the end) or the errno.
  virtual std::expected<std::size_t, int> read_some(int fd, char* data, std::size_t size);
  /// Flushes a file's content to disk.
  virtual int fsync(int fd);
  /// Waits between retries.
  virtual void sleep(std::chrono::milliseconds delay);
};

/// The calls in effect (the real ones unless a test installed others).
SystemCalls& system_calls();

/// Installs `calls` for the lifetime of this object. For tests only; not meant
/// to be nested across threads.
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(SystemCalls& calls);
  ~ScopedSystemCalls();
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  SystemCalls* previous_;
};

/// The retry schedule of the retried moves: the first wait, its growth cap and
/// the number of tries (waits 15, 30, 60, 120, 240, 250, 250 ms: 965 ms at most).
inline constexpr std::chrono::milliseconds kFirstRetryDelay{15};
inline constexpr std::chrono::milliseconds kMaxRetryDelay{250};
inline constexpr int kMaxMoveTries = 8;

/// Whether a failed move is worth retrying: the target is held or the access is
/// refused for a moment (EACCES, EPERM, EBUSY, ETXTBSY).
bool is_transient_io_error(int errno_value);

/// Replacing rename, retried on transient errors. Answers the last errno.
std::expected<void, int> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);

/// Rename that never replaces an existing entry, retried on transient errors;
/// both parent folders are flushed after the move, so it has reached the disk.
/// Answers the last errno.
std::expected<void, int> move_no_replace_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);

/// Flushes a folder's entries to disk (best effort: a folder that cannot be
/// opened or flushed is left as it is).
void flush_directory(const std::filesystem::path& folder);

}  // namespace corvane
