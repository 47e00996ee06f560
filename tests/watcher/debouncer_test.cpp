/*
 * These tests check how WatchDebouncer turns raw watch events into deliveries. Events go in
 * through add() with an explicit time, and take_due() returns what may leave at a given time, so
 * the tests never sleep. Paths wait until they have been quiet for 300 ms, related events merge
 * into their net effect, and a continuing burst holds settled paths back for a limited time.
 * Errors skip the wait.
 */
#include <gtest/gtest.h>

#include "vault/watch_debouncer.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = WatchDebouncer::Clock;

// Builds an event from path literals. Order matters for rename_both, where the old path comes
// first and the new one second.
WatchEvent event(WatchEventKind kind, std::initializer_list<const char*> paths) {
  WatchEvent result{kind, {}};
  for (const char* path : paths) result.paths.emplace_back(path);
  return result;
}

class DebouncerTest : public ::testing::Test {
 protected:
  WatchDebouncer debouncer{300ms};
  // Every time in a test is an offset from this one reading, so results do not depend on how fast
  // the test runs.
  Clock::time_point start = Clock::now();
  Clock::time_point at(std::chrono::milliseconds offset) const { return start + offset; }
};

TEST_F(DebouncerTest, DeliversAPathOnlyOnceItHasBeenQuietForTheDebounceTime) {
  debouncer.add(event(WatchEventKind::modify_data, {"/v/a.md"}), at(0ms));
  debouncer.add(event(WatchEventKind::modify_data, {"/v/a.md"}), at(200ms));
  // The second write at 200 ms restarts the wait: at 450 ms the path has been quiet for only 250
  // ms, and at 500 ms for exactly 300 ms, which already counts as due.
  EXPECT_TRUE(debouncer.take_due(at(450ms)).events.empty());
  const auto delivery = debouncer.take_due(at(500ms));
  ASSERT_EQ(delivery.events.size(), 1u);
  EXPECT_EQ(delivery.events[0], event(WatchEventKind::modify_data, {"/v/a.md"}));
  EXPECT_TRUE(debouncer.empty());
}

TEST_F(DebouncerTest, MergesWhatHappensToOnePathWithinTheWindow) {
  // The name is printed when a case fails, since all cases share the same two checks.
  struct Case {
    const char* name;
    std::vector<WatchEvent> input;
    std::vector<WatchEvent> expected;
  };
  // Each case lists raw events and their net effect. In the chain, a to b and then b to c leaves
  // one rename from a to c, and going back to a leaves only a modification of a. A pending
  // creation follows its file through a rename, so the temporary name never shows. A write after a
  // rename stays a separate event at the new name, because the rename alone would not tell that
  // the content changed.
  const std::vector<Case> cases = {
      {"created and written is one creation",
       {event(WatchEventKind::create, {"/v/a.md"}), event(WatchEventKind::modify_data, {"/v/a.md"}),
        event(WatchEventKind::modify_metadata, {"/v/a.md"})},
       {event(WatchEventKind::create, {"/v/a.md"})}},
      {"created and removed is nothing",
       {event(WatchEventKind::create, {"/v/a.md"}), event(WatchEventKind::modify_data, {"/v/a.md"}),
        event(WatchEventKind::remove, {"/v/a.md"})},
       {}},
      {"written and removed is a removal",
       {event(WatchEventKind::modify_data, {"/v/a.md"}), event(WatchEventKind::remove, {"/v/a.md"})},
       {event(WatchEventKind::remove, {"/v/a.md"})}},
      {"a temporary file moved into place is a creation at the final name",
       {event(WatchEventKind::create, {"/v/.corvane-tmp-1"}), event(WatchEventKind::modify_data, {"/v/.corvane-tmp-1"}),
        event(WatchEventKind::rename_both, {"/v/.corvane-tmp-1", "/v/a.md"})},
       {event(WatchEventKind::create, {"/v/a.md"})}},
      {"a chain of renames is one rename",
       {event(WatchEventKind::rename_both, {"/v/a.md", "/v/b.md"}),
        event(WatchEventKind::rename_both, {"/v/b.md", "/v/c.md"})},
       {event(WatchEventKind::rename_both, {"/v/a.md", "/v/c.md"})}},
      {"renamed back is a modification",
       {event(WatchEventKind::rename_both, {"/v/a.md", "/v/b.md"}),
        event(WatchEventKind::rename_both, {"/v/b.md", "/v/a.md"})},
       {event(WatchEventKind::modify_data, {"/v/a.md"})}},
      {"renamed then removed removes the old name",
       {event(WatchEventKind::rename_both, {"/v/a.md", "/v/b.md"}), event(WatchEventKind::remove, {"/v/b.md"})},
       {event(WatchEventKind::remove, {"/v/a.md"})}},
      {"a rename keeps a later write but not a metadata touch",
       {event(WatchEventKind::rename_both, {"/v/a.md", "/v/b.md"}), event(WatchEventKind::modify_metadata, {"/v/b.md"}),
        event(WatchEventKind::modify_data, {"/v/b.md"})},
       {event(WatchEventKind::rename_both, {"/v/a.md", "/v/b.md"}), event(WatchEventKind::modify_data, {"/v/b.md"})}},
      {"moved out and moved in",
       {event(WatchEventKind::rename_from, {"/v/a.md"}), event(WatchEventKind::rename_to, {"/v/b.md"})},
       {event(WatchEventKind::remove, {"/v/a.md"}), event(WatchEventKind::create, {"/v/b.md"})}},
      {"reads are never changes", {event(WatchEventKind::access, {"/v/a.md"})}, {}},
  };
  for (const auto& test : cases) {
    // A new debouncer for each case keeps pending paths from leaking into the next one.
    WatchDebouncer fresh{300ms};
    for (const auto& input : test.input) fresh.add(input, at(0ms));
    EXPECT_EQ(fresh.take_due(at(300ms)).events, test.expected) << test.name;
    // Cases that expect no events must also leave nothing pending.
    EXPECT_TRUE(fresh.empty()) << test.name;
  }
}

TEST_F(DebouncerTest, KeepsTheOrderInWhichPathsFirstChanged) {
  debouncer.add(event(WatchEventKind::create, {"/v/b.md"}), at(0ms));
  debouncer.add(event(WatchEventKind::create, {"/v/a.md"}), at(10ms));
  debouncer.add(event(WatchEventKind::modify_data, {"/v/c.md"}), at(20ms));
  // The last change at 20 ms settles at 320 ms, so all three are due together. They leave as b, a,
  // c, by first change and not by name.
  const auto delivery = debouncer.take_due(at(400ms));
  ASSERT_EQ(delivery.events.size(), 3u);
  EXPECT_EQ(delivery.events[0].paths[0], "/v/b.md");
  EXPECT_EQ(delivery.events[1].paths[0], "/v/a.md");
  EXPECT_EQ(delivery.events[2].paths[0], "/v/c.md");
}

TEST_F(DebouncerTest, HoldsSettledPathsWhileTheBurstAroundThemGoesOnButNotForever) {
  // One path every 100 ms for 5 s: the first settles at 300 ms, but the burst goes on.
  for (int i = 0; i < 50; ++i) {
    // The string behind c_str() lives until the whole add() statement ends, by which time event()
    // has built its paths.
    debouncer.add(event(WatchEventKind::create, {("/v/" + std::to_string(i) + ".md").c_str()}), at(i * 100ms));
  }
  // The hold is counted from 300 ms, when the first path settles, not from its first event.
  const auto hold_ends = 300ms + WatchDebouncer::kBurstHold;
  EXPECT_TRUE(debouncer.take_due(at(400ms)).events.empty());
  EXPECT_TRUE(debouncer.take_due(at(hold_ends - 10ms)).events.empty());
  // Past the hold, what settled long ago leaves even though the burst goes on.
  const auto held = debouncer.take_due(at(hold_ends + 50ms));
  ASSERT_FALSE(held.events.empty());
  EXPECT_EQ(held.events.front().paths[0], "/v/0.md");
  // Once everything is quiet, the rest leaves in one delivery.
  const auto rest = debouncer.take_due(at(4900ms + 300ms));
  // The last path is added at 4900 ms and settles at 5200 ms. The two deliveries must add up to
  // 50, so no path is lost or delivered twice.
  EXPECT_EQ(held.events.size() + rest.events.size(), 50u);
  EXPECT_TRUE(debouncer.empty());
}

TEST_F(DebouncerTest, ErrorsLeaveAtTheNextLookWithoutWaiting) {
  debouncer.add(event(WatchEventKind::create, {"/v/a.md"}), at(0ms));
  // An error is added without a time, as it has no quiet period to wait for. At 10 ms it leaves
  // alone while the creation is still waiting.
  debouncer.add_error({"The change queue overflowed"});
  const auto delivery = debouncer.take_due(at(10ms));
  EXPECT_TRUE(delivery.events.empty());
  ASSERT_EQ(delivery.errors.size(), 1u);
  EXPECT_EQ(delivery.errors[0].message, "The change queue overflowed");
  // Taking an error removes it, so the next look does not report it again.
  EXPECT_TRUE(debouncer.take_due(at(20ms)).errors.empty());
}

}  // namespace
}  // namespace corvane
