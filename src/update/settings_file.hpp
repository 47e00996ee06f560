#pragma once

// updates.json in the data folder: whether automatic checks are on and when
// the last check started. Reading never fails (anything unreadable is the
// defaults); writing goes through atomic_write.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "update/errors.hpp"

namespace corvane::update {

inline constexpr std::string_view kUpdateSettingsFileName = "updates.json";
/// A file of this many bytes or more reads as the defaults; writes are capped alike.
inline constexpr std::size_t kMaxUpdateSettingsBytes = 4'096;

struct UpdateSettings {
  std::optional<bool> automatic;  // `auto`: only true enables automatic checks
  std::optional<std::uint64_t> last_check_ms;

  bool operator==(const UpdateSettings&) const = default;
};

/// The settings in `path`, or the defaults (both null) when the file is
/// missing, not a regular file, 4,096 bytes or longer, not JSON, has a
/// repeated key or a value of the wrong type. Unknown keys are ignored.
UpdateSettings read_update_state(const std::filesystem::path& path);

/// Writes `settings` with two-space indentation and both keys, creating the
/// folder when missing. LOCAL with the underlying text on failure.
std::expected<void, UpdateError> write_update_state(const std::filesystem::path& path, const UpdateSettings& settings);

}  // namespace corvane::update
