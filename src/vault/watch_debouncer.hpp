#pragma once

// Per-path debouncing of watch notifications. Every path keeps a short queue of
// what happened to it; a queue is due once its path has been quiet for the
// debounce time. Due queues are held back while the burst around them goes on
// (a folder copied into the vault arrives as one delivery, not a trickle),
// but never longer than `kBurstHold` beyond their own settling.
//
// The merging keeps what the page needs to reconcile and nothing more: a file
// created and written counts as one creation, one created and removed within
// the window never shows, and a chain of renames becomes one rename.
//
// Plain data with an injected clock; the watcher runs it on its own threads.

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vault/watch_event.hpp"

namespace corvane {

class WatchDebouncer {
 public:
  using Clock = std::chrono::steady_clock;

  // How much longer than its own settling a due path waits for a burst to end.
  static constexpr std::chrono::milliseconds kBurstHold{2000};

  explicit WatchDebouncer(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  void add(const WatchEvent& event, Clock::time_point now);
  void add_error(WatchError error);

  struct Delivery {
    std::vector<WatchEvent> events;
    std::vector<WatchError> errors;
  };
  // Takes every event that is due at `now`, in the order the paths first
  // changed, and every pending error.
  Delivery take_due(Clock::time_point now);

  bool empty() const { return queues_.empty() && errors_.empty(); }

 private:
  struct Queue {
    std::vector<WatchEvent> events;
    Clock::time_point first;
    Clock::time_point last;
    std::uint64_t order = 0;
    bool created = false;  // the path came into being inside this window
  };

  Queue& touch(const std::string& key, Clock::time_point now);
  void add_create(const std::filesystem::path& path, Clock::time_point now);
  void add_modify(const WatchEvent& event, Clock::time_point now);
  void add_remove(const std::filesystem::path& path, Clock::time_point now);
  void add_rename(const std::filesystem::path& from, const std::filesystem::path& to, Clock::time_point now);

  std::chrono::milliseconds timeout_;
  std::unordered_map<std::string, Queue> queues_;
  std::vector<WatchError> errors_;
  std::uint64_t next_order_ = 0;
  Clock::time_point last_event_{};
};

}  // namespace corvane
