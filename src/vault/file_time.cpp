/*
 * Converts between the kernel's time stamps, signed microseconds and fractional milliseconds, and
 * reads the system clock. The functions share no state.
 */
#include "vault/file_time.hpp"

#include <chrono>
#include <cmath>
#include <limits>

namespace corvane {

std::int64_t statx_time_us(const struct statx_timestamp& stamp) {
  // Whole nanoseconds first, so a time before 1970 truncates toward zero like
  // every other producer of these numbers.
  const __int128 nanos = static_cast<__int128>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
  // For tv_sec -1 and tv_nsec 999999500 the sum is -500, which gives 0.
  return static_cast<std::int64_t>(nanos / 1000);
}

double micros_to_ms(std::int64_t micros) { return static_cast<double>(micros) / 1000.0; }

std::int64_t ms_to_micros(double ms) {
  if (std::isnan(ms)) return 0;
  const double micros = std::round(ms * 1000.0);    // halves away from zero
  constexpr double kUpper = 9223372036854775808.0;  // 2^63
  // Casting a double outside the 64-bit range is undefined, so both ends are cut off first. -2^63
  // itself fits, hence the strict comparison below.
  if (micros >= kUpper) return std::numeric_limits<std::int64_t>::max();
  if (micros < -kUpper) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(micros);
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint64_t now_ns() {
  using namespace std::chrono;
  const auto count = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

}  // namespace corvane
