#pragma once

// One thread that runs posted jobs one after another, started with the first
// job: for work a caller must not wait for (a sync to the disk, compressing a
// large copy) but that must still happen in order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace corvane {

class BackgroundJobs {
 public:
  /// Which posted jobs are kept: all of them, or only the newest not yet begun.
  enum class Queue { every_job, newest_only };
  /// What happens to jobs not yet begun when the runner goes (the one under way always ends).
  enum class AtEnd { finish_queued, drop_queued };

  BackgroundJobs(Queue queue, AtEnd at_end) : queue_mode_(queue), at_end_(at_end) {}
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  void post(std::function<void()> job);
  /// Waits until no job is queued or under way.
  void settle();

 private:
  void run(const std::stop_token& stop);

  const Queue queue_mode_;
  const AtEnd at_end_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;
  std::jthread worker_;  // last: stopped and joined before the rest goes
};

}  // namespace corvane
