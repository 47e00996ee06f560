#include "base/background_jobs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// Posts a job that holds the runner, then jobs 1, 2 and 3; answers what ran once
// the runner is gone. With `settle`, the held job is let go and everything waited
// for before the runner goes; without, the runner goes while the held job still
// runs (let go a moment later, once the runner's end has begun).
std::vector<int> run_behind_a_held_job(BackgroundJobs::Queue queue, BackgroundJobs::AtEnd at_end, bool settle) {
  auto ran = std::make_shared<std::vector<int>>();
  auto ran_lock = std::make_shared<std::mutex>();
  std::promise<void> release;
  std::promise<void> held;
  std::jthread releaser;
  {
    BackgroundJobs jobs(queue, at_end);
    jobs.post([&] {
      held.set_value();
      release.get_future().wait();
    });
    held.get_future().wait();
    for (int job = 1; job <= 3; ++job) {
      jobs.post([ran, ran_lock, job] {
        std::lock_guard lock(*ran_lock);
        ran->push_back(job);
      });
    }
    if (settle) {
      release.set_value();
      jobs.settle();
    } else {
      releaser = std::jthread([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.set_value();
      });
    }
  }
  return *ran;
}

TEST(BackgroundJobs, KeepsEveryJobOrTheNewestAndFinishesOrDropsWhatWaitsAtTheEnd) {
  using Queue = BackgroundJobs::Queue;
  using AtEnd = BackgroundJobs::AtEnd;
  EXPECT_EQ(run_behind_a_held_job(Queue::every_job, AtEnd::drop_queued, true), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(run_behind_a_held_job(Queue::newest_only, AtEnd::drop_queued, true), (std::vector<int>{3}));
  // Gone while jobs wait behind the one under way: that one ends, the rest as asked.
  EXPECT_EQ(run_behind_a_held_job(Queue::every_job, AtEnd::finish_queued, false), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(run_behind_a_held_job(Queue::newest_only, AtEnd::finish_queued, false), (std::vector<int>{3}));
  EXPECT_EQ(run_behind_a_held_job(Queue::every_job, AtEnd::drop_queued, false), (std::vector<int>{}));
}

TEST(BackgroundJobs, AJobThatThrowsIsGivenUpAndTheNextStillRuns) {
  BackgroundJobs jobs(BackgroundJobs::Queue::every_job, BackgroundJobs::AtEnd::finish_queued);
  bool ran = false;
  jobs.post([] { throw std::runtime_error("disk full"); });
  jobs.post([&] { ran = true; });
  jobs.settle();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace corvane
