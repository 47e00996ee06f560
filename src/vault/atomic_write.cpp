#include "vault/atomic_write.hpp"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/try.hpp"
#include "vault/file_time.hpp"
#include "vault/paths.hpp"
#include "vault/system_calls.hpp"

namespace corvane {

namespace {

// One counter per process: together with the process id and the start time it
// keeps concurrent writes from ever trying the same temporary name.
std::atomic<std::uint64_t> temp_name_counter{0};

VaultError already_there(std::string_view report) {
  return VaultError(VaultErrorCode::exists, "A file already exists at this path", report);
}

// A temporary file from creation until it is placed; removed unless released.
class TempFile {
 public:
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~TempFile() {
    close_quietly();
    if (!released_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // The moved-from file owns nothing and removes nothing.
  TempFile(TempFile&& other) noexcept
      : path_(std::move(other.path_)),
        fd_(std::exchange(other.fd_, -1)),
        released_(std::exchange(other.released_, true)) {}
  TempFile& operator=(TempFile&&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }
  int close() {
    const int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result;
  }
  // The file has been renamed into place: nothing to remove.
  void release() { released_ = true; }
  // Removes the temporary name now.
  void discard() {
    if (!released_) ::unlink(path_.c_str());
    released_ = true;
  }

 private:
  void close_quietly() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::filesystem::path path_;
  int fd_;
  bool released_ = false;
};

std::expected<TempFile, VaultError> create_temp_file(const std::filesystem::path& folder, std::uint64_t start_ns,
                                                     std::string_view report) {
  for (int attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    const auto counter = temp_name_counter.fetch_add(1);
    auto path = folder / temp_file_name(start_ns, counter);
    auto fd = system_calls().create_exclusive(path);
    if (fd) return std::expected<TempFile, VaultError>(std::in_place, std::move(path), *fd);
    if (fd.error() != EEXIST) return std::unexpected(describe_io_error(fd.error(), report));
  }
  return std::unexpected(describe_io_error(IoErrorClass::already_exists, {}, report));
}

}  // namespace

std::string temp_file_name(std::uint64_t start_ns, std::uint64_t counter) {
  std::string name(kTempFilePrefix);
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(start_ns);
  name += '-';
  name += std::to_string(counter);
  return name;
}

std::expected<void, VaultError> check_expectation(const Expect& expect, const std::optional<FileStat>& state,
                                                  std::string_view report) {
  switch (expect.kind) {
    case Expect::Kind::any:
      return {};
    case Expect::Kind::absent:
      if (state) return std::unexpected(already_there(report));
      return {};
    case Expect::Kind::mtime:
      if (!state)
        return std::unexpected(VaultError(VaultErrorCode::conflict, "The file no longer exists on disk", report));
      if (ms_to_micros(expect.ms) != state->mtime_us) {
        return std::unexpected(
            VaultError(VaultErrorCode::conflict, "The file changed on disk since it was read", report));
      }
      return {};
  }
  return {};
}

std::expected<FileStat, VaultError> atomic_write(const std::filesystem::path& target, std::string_view bytes,
                                                 std::size_t cap, const Expect& expect, std::string_view report) {
  if (bytes.size() > cap) {
    return std::unexpected(VaultError(VaultErrorCode::unsupported,
                                      "File is larger than the " + std::to_string(cap >> 20) + " MB write limit",
                                      report));
  }
  auto before = TRY(stat_target(target, report));
  if (before && before->kind == EntryKind::dir) {
    return std::unexpected(describe_io_error(IoErrorClass::is_a_directory, {}, report));
  }
  TRY(check_expectation(expect, before, report));

  const auto parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) {
    return std::unexpected(VaultError(VaultErrorCode::invalid_path, "Path has no parent directory", report));
  }
  std::error_code created;
  std::filesystem::create_directories(parent, created);
  if (created) return std::unexpected(describe_io_error(created, report));

  auto temp = TRY(create_temp_file(parent, now_ns(), report));

  // A replaced file keeps its access rights: a private file must not become
  // readable to others by being saved.
  if (before && before->is_regular) ::fchmod(temp.fd(), before->mode & 07777);

  if (int error = system_calls().write_all(temp.fd(), bytes.data(), bytes.size()); error != 0) {
    return std::unexpected(describe_io_error(error, report));
  }
  if (int error = system_calls().fsync(temp.fd()); error != 0) return std::unexpected(describe_io_error(error, report));
  // Read back from the written file itself: renames and links keep these times,
  // so they describe the placed file exactly.
  struct ::statx info {};
  if (::statx(temp.fd(), "", AT_EMPTY_PATH,
              STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0) {
    return std::unexpected(describe_io_error(errno, report));
  }
  if (int error = temp.close(); error != 0) return std::unexpected(describe_io_error(error, report));

  auto again = TRY(stat_target(target, report));
  TRY(check_expectation(expect, again, report));

  if (expect.kind == Expect::Kind::absent) {
    // A hard link is refused when anything has the target name, so a file that
    // appeared since the check is never replaced.
    const int error = system_calls().link(temp.path(), target);
    if (error == EEXIST) return std::unexpected(already_there(report));
    if (error != 0) {
      // No hard links on this file system: the best left is a check, then a rename.
      auto present = stat_target(target, report);
      if (!present || *present) return std::unexpected(already_there(report));
      auto moved = rename_with_retry(temp.path(), target);
      if (!moved) return std::unexpected(describe_io_error(moved.error(), report));
      temp.release();
    }
  } else {
    auto moved = rename_with_retry(temp.path(), target);
    if (!moved) return std::unexpected(describe_io_error(moved.error(), report));
    temp.release();
  }
  // After a link the temporary name goes and the placed entry stays (after a
  // rename there is nothing left to remove). The folder is flushed so that the
  // new entry survives a power cut.
  temp.discard();
  flush_directory(parent);
  return file_stat_from_statx(info);
}

}  // namespace corvane
