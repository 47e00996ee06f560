#include "base/background_jobs.hpp"

#include <exception>

namespace corvane {

BackgroundJobs::~BackgroundJobs() {
  if (at_end_ == AtEnd::drop_queued) {
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void BackgroundJobs::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (queue_mode_ == Queue::newest_only) queue_.clear();
  queue_.push_back(std::move(job));
  if (!worker_.joinable()) worker_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
  changed_.notify_all();
}

void BackgroundJobs::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void BackgroundJobs::run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    // Asked to stop, it still runs what the queue holds (emptied first when dropped).
    changed_.wait(lock, stop, [this] { return !queue_.empty(); });
    if (queue_.empty()) return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      job();
    } catch (const std::exception&) {
      // Out of memory or disk: the job is given up, and its work is done again the next time it is asked for.
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace corvane
