#pragma once

// Time, waiting and randomness as sync uses them. Every sync object takes
// these as values so tests can pin the time, skip the waits and script the
// random draws; the shipped program uses system_clock() and system_random().

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace corvane::sync {

/// A local calendar date and time to the minute.
struct LocalDateTime {
  int year = 1970;
  int month = 1;   // 1 to 12
  int day = 1;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59

  bool operator==(const LocalDateTime&) const = default;
};

/// The clocks and the sleep of sync. Implementations are shared between
/// threads and must be safe to call concurrently.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Wall-clock milliseconds since 1970 (the unit of every stored time).
  virtual std::int64_t now_ms() const = 0;
  /// Milliseconds of a clock that never goes back, for deadlines.
  virtual std::int64_t monotonic_ms() const = 0;
  /// Blocks the calling thread for `duration`.
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  /// The local date and time of a wall-clock instant.
  virtual LocalDateTime local_time(std::int64_t ms_since_1970) const = 0;
};

/// The system's clocks, thread sleep and time zone.
std::shared_ptr<Clock> system_clock();

/// A source of random bytes. Shared between threads; safe to call concurrently.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  /// Fills `bytes` with random bytes.
  virtual void fill(std::span<std::uint8_t> bytes) = 0;
};

/// The system's cryptographic random source.
std::shared_ptr<RandomSource> system_random();

/// The number of random bytes in a URL-safe token.
inline constexpr std::size_t kTokenBytes = 32;

/// 32 random bytes as unpadded base64url text (43 characters of A-Z a-z 0-9
/// "-" "_"): the sign-in's verifier and state, manifest nonces, upload
/// boundaries and back-off jitter.
std::string random_urlsafe_token(RandomSource& random);

/// Unpadded base64url text of `bytes`.
std::string base64url_encode(std::span<const std::uint8_t> bytes);

}  // namespace corvane::sync
