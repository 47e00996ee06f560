/*
 * Backs the sync clock and random interfaces with the operating system and libsodium, and turns
 * raw bytes into URL-safe text. Each implementation is created on first use and then shared by its
 * callers through one shared_ptr; neither class has data members, so there is no state to lock. A
 * token is drawn from whichever RandomSource the caller passes and then encoded.
 */
#include "sync/clock.hpp"

#include <array>
#include <ctime>
#include <mutex>
#include <thread>

#include <sodium.h>

#include "base/base64.hpp"
#include "vault/file_time.hpp"

namespace corvane::sync {

namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override { return corvane::now_ms(); }

  std::int64_t monotonic_ms() const override {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
  }

  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

  LocalDateTime local_time(std::int64_t ms_since_1970) const override {
    // Floor division, so an instant before 1970 falls into the right second.
    std::int64_t seconds = ms_since_1970 / 1000;
    // Division truncates towards zero: -1500 / 1000 is -1 with remainder -500, so the decrement
    // gives -2, the second that holds the instant.
    if (ms_since_1970 % 1000 < 0) --seconds;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // A failed conversion answers the default LocalDateTime, 1970-01-01 00:00, not an error.
    if (localtime_r(&time, &parts) == nullptr) return {};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
  }
};

class SodiumRandom final : public RandomSource {
 public:
  SodiumRandom() {
    // sodium_init is safe to call more than once; its failure leaves
    // randombytes_buf on its default source, which still reads the kernel's.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
      if (sodium_init() < 0) return;
    });
  }

  void fill(std::span<std::uint8_t> bytes) override { randombytes_buf(bytes.data(), bytes.size()); }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  static const auto clock = std::make_shared<SystemClock>();
  return clock;
}

std::shared_ptr<RandomSource> system_random() {
  static const auto random = std::make_shared<SodiumRandom>();
  return random;
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  return base64url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string random_urlsafe_token(RandomSource& random) {
  std::array<std::uint8_t, kTokenBytes> bytes{};
  random.fill(bytes);
  return base64url_encode(bytes);
}

}  // namespace corvane::sync
