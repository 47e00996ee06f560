#pragma once

// Progress of an installation's download, sent to the page as
// "update://progress" {downloaded, total}: at the first chunk, then once per
// whole percent (once per whole MiB when the size is unknown), and always at
// the chunk that completes a known size.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "update/records.hpp"

namespace corvane::update {

inline constexpr std::string_view kUpdateProgressEvent = "update://progress";
/// The step of a download of unknown size.
inline constexpr std::uint64_t kUnknownSizeStepBytes = 1'048'576;

/// Delivers one progress event; a failed delivery is ignored.
using ProgressEmitter = std::function<void(const UpdateProgress&)>;

/// One installation's progress.
struct ProgressState {
  std::optional<std::uint64_t> last_step;
  std::uint64_t downloaded = 0;
};

/// Sends at most one event for this point of the download; never fails.
void emit_update_progress(ProgressState& state, std::uint64_t downloaded, std::uint64_t total,
                          const ProgressEmitter& emit);

}  // namespace corvane::update
