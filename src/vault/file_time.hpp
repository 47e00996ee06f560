#pragma once

// File times as the whole program exchanges them: signed microseconds since
// 1970 natively, and milliseconds with a microsecond fraction on the wire.
// Entries, write expectations and the watcher all convert through here, so a
// time read from an entry and sent back as an expectation matches exactly.

#include <cstdint>

#include <sys/stat.h>

namespace corvane {

/// Microseconds since 1970 of a statx time stamp, truncated toward zero
/// (a time before 1970 is negative).
std::int64_t statx_time_us(const struct statx_timestamp& stamp);

/// The wire form of a microsecond time: milliseconds as a double.
double micros_to_ms(std::int64_t micros);

/// The microseconds an "mtime" expectation of `ms` stands for: ms × 1000 rounded
/// half away from zero, saturated to the 64-bit range (not-a-number gives 0).
std::int64_t ms_to_micros(double ms);

/// The system time now, in whole milliseconds since 1970.
std::int64_t now_ms();

/// The system time now, in nanoseconds since 1970 (0 when the clock is before 1970).
std::uint64_t now_ns();

}  // namespace corvane
