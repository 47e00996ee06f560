#pragma once

// Reading a stretch of an open file whole: pread stops short at will, and
// at an interruption.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace corvane {

/// Reads up to `size` bytes at `offset` of the file open at `fd` into `data`,
/// going on after short reads and interruptions; answers how many it read
/// (fewer only at the file's end or on an error).
inline std::size_t read_at(int fd, char* data, std::size_t size, std::uint64_t offset) {
  std::size_t filled = 0;
  while (filled < size) {
    const auto got = ::pread(fd, data + filled, size - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace corvane
