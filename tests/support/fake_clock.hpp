#pragma once

// Clocks and random sources for sync tests: time stands still until a test (or
// a sleep) moves it, sleeps are recorded instead of waited, and random bytes
// come from a script before falling back to a counter.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sync/clock.hpp"

namespace corvane::testing {

class ManualClock final : public sync::Clock {
 public:
  explicit ManualClock(std::int64_t start_ms = 1'700'000'000'000) : wall_ms_(start_ms) {}

  std::int64_t now_ms() const override { return wall_ms_.load(); }
  std::int64_t monotonic_ms() const override { return monotonic_ms_.load(); }
  /// Records the sleep and moves both clocks on by it.
  void sleep(std::chrono::milliseconds duration) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
    }
    advance(duration);
  }
  sync::LocalDateTime local_time(std::int64_t) const override { return local_; }

  void advance(std::chrono::milliseconds duration) {
    wall_ms_ += duration.count();
    monotonic_ms_ += duration.count();
  }
  void set_now(std::int64_t ms) { wall_ms_ = ms; }
  void set_local_time(sync::LocalDateTime local) { local_ = local; }

  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::atomic<std::int64_t> wall_ms_;
  std::atomic<std::int64_t> monotonic_ms_{0};
  sync::LocalDateTime local_{};
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

/// Hands out scripted byte blocks first (one per fill, cut or zero-padded to
/// the size asked for), then bytes of a running counter, so draws differ.
class ScriptedRandom final : public sync::RandomSource {
 public:
  void push(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(bytes));
  }

  void fill(std::span<std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    if (!script_.empty()) {
      std::vector<std::uint8_t> next = std::move(script_.front());
      script_.pop_front();
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i < next.size() ? next[i] : 0;
      return;
    }
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(counter_++ * 37 + 11);
  }

 private:
  std::mutex mutex_;
  std::deque<std::vector<std::uint8_t>> script_;
  std::uint64_t counter_ = 0;
};

}  // namespace corvane::testing
