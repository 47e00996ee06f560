#include "update/progress.hpp"

namespace corvane::update {

namespace {
constexpr std::uint64_t kPercent = 100;
}  // namespace

void emit_update_progress(ProgressState& state, std::uint64_t downloaded, std::uint64_t total,
                          const ProgressEmitter& emit) {
  // downloaded × 100 cannot overflow for any package under the 200 MiB cap;
  // past 2^57 bytes the division goes first.
  const std::uint64_t step = total == 0                             ? downloaded / kUnknownSizeStepBytes
                             : downloaded < (UINT64_MAX / kPercent) ? downloaded * kPercent / total
                                                                    : downloaded / (total / kPercent + 1);
  if (downloaded != total && state.last_step == step) return;
  state.last_step = step;
  if (emit) emit(UpdateProgress{downloaded, total});
}

}  // namespace corvane::update
