#pragma once

// What tells one state of a file from another without reading it: the file
// (device and inode), its size, and its modification and change times in
// nanoseconds. Every change of a file's bytes, by this program or another,
// moves its change time, which no program can set back; so a file whose
// identity is the same as when its bytes were read still holds those bytes,
// provided the read began after the change time could still move within the
// same tick of the file system's clock (see FileSeen::settled).

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace corvane {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  bool operator==(const FileIdentity&) const = default;

  static FileIdentity of(const struct stat& info) {
    const auto ns = [](const timespec& at) { return std::int64_t{at.tv_sec} * 1'000'000'000 + at.tv_nsec; };
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
  }
};

/// The wall clock in nanoseconds since the epoch, the clock file times are kept in.
inline std::int64_t wall_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// A file a command read or wrote whole, as it found it.
struct FileSeen {
  std::filesystem::path path;   // the file itself, resolved in its vault
  FileIdentity identity;        // the same before and after its bytes were read or written
  std::int64_t seen_at_ns = 0;  // the wall clock before the identity was first taken
  bool known = false;           // its bytes were not read: the caller's copy of them stands for them

  /// Whether a later change of the file is bound to change its identity: its
  /// change time lies at least `tick` before it was seen.
  bool settled(std::chrono::nanoseconds tick) const { return seen_at_ns - identity.changed_ns >= tick.count(); }
};

}  // namespace corvane
