#pragma once

// Every file the native half writes goes through atomic_write: the content goes
// to a temporary file beside the target, is flushed, and takes the target's
// place in one step, so no reader sees a partly written file and a failed write
// leaves the old content in place.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vault/error.hpp"
#include "vault/file_entry.hpp"

namespace corvane {

/// Size caps of reads and writes.
inline constexpr std::size_t kMaxVaultFileBytes = 512ull * 1024 * 1024;  // vault byte reads and writes
inline constexpr std::size_t kMaxVaultTextBytes = 64ull * 1024 * 1024;   // vault text reads

/// Attempts at a free temporary name before a write gives up.
inline constexpr int kMaxTempNameAttempts = 32;

/// A write expectation: what the writer last saw of the target.
struct Expect {
  enum class Kind : std::uint8_t { any, absent, mtime };
  Kind kind = Kind::any;
  double ms = 0;  // only for `mtime`: the target's mtimeMs as last read

  static Expect any() { return {Kind::any, 0}; }
  static Expect absent() { return {Kind::absent, 0}; }
  static Expect mtime(double milliseconds) { return {Kind::mtime, milliseconds}; }

  bool operator==(const Expect&) const = default;
};

/// Checks `expect` against the target's metadata (std::nullopt: nothing there).
std::expected<void, VaultError> check_expectation(const Expect& expect, const std::optional<FileStat>& state,
                                                  std::string_view report);

/// Writes `bytes` to the absolute `target` atomically, creating missing parent
/// folders. Errors carry `report`. Answers the metadata of the written file as
/// it was placed (read from the written file itself, so a later replacement by
/// another program does not change the answer).
std::expected<FileStat, VaultError> atomic_write(const std::filesystem::path& target, std::string_view bytes,
                                                 std::size_t cap, const Expect& expect, std::string_view report);

/// The name of the temporary file for one attempt: ".corvane-tmp-<pid>-<ns>-<counter>".
std::string temp_file_name(std::uint64_t start_ns, std::uint64_t counter);

}  // namespace corvane
