/*
 * Checks the steps between a raw notification and a sent event, using hand-made notifications
 * instead of a running watcher. A `WatchEvent` is classified into an optional `FsChange`, ignored
 * paths and echoes of own writes are dropped, and what remains goes out in batches through a
 * sender. The first tests take classification, path filtering and the memory of own writes
 * separately, with a clock moved by hand where age matters. The delivery tests then run the steps
 * together on a temporary folder and read the payloads from a collecting sender.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"
#include "vault/file_ops.hpp"
#include "vault/watcher.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// For `rename_both` the order of the paths matters: the old name first, then the new one.
WatchEvent event(WatchEventKind kind, std::initializer_list<std::string> paths) {
  WatchEvent result{kind, {}};
  for (const auto& path : paths) result.paths.emplace_back(path);
  return result;
}

// Takes the new path before the old one, the reverse of the order in `event`.
FsChange change(std::string kind, std::string path, std::optional<std::string> old_path = std::nullopt) {
  return FsChange{std::move(kind), std::move(path), std::move(old_path)};
}

// Classification takes a list of root spellings and tries them in turn; here both are the same.
const std::vector<std::filesystem::path> kRoots = {"/home/u/Vault", "/home/u/Vault"};

TEST(WatchClassification, MapsEachKindOfNotification) {
  struct Case {
    WatchEvent input;
    std::optional<FsChange> expected;
  };
  // A rename with both names is judged side by side: a side that is outside the root or ignored
  // drops out. From ".git/x.md" to "x.md" only the new side is left, so it becomes a "create";
  // from "x.md" to "/tmp/x.md" only the old side is left, so it becomes a "delete". With no side
  // left there is no change. A single path under `rename_both` counts as the old name. The root
  // itself yields an empty path.
  const std::vector<Case> cases = {
      {event(WatchEventKind::any, {"/home/u/Vault/a.md"}), change("modify", "a.md")},
      {event(WatchEventKind::access, {"/home/u/Vault/a.md"}), std::nullopt},
      {event(WatchEventKind::create, {"/home/u/Vault/sub/a.md"}), change("create", "sub/a.md")},
      {event(WatchEventKind::modify_data, {"/home/u/Vault/a.md"}), change("modify", "a.md")},
      {event(WatchEventKind::modify_metadata, {"/home/u/Vault/a.md"}), change("modify", "a.md")},
      {event(WatchEventKind::rename_to, {"/home/u/Vault/a.md"}), change("create", "a.md")},
      {event(WatchEventKind::rename_from, {"/home/u/Vault/a.md"}), change("delete", "a.md")},
      {event(WatchEventKind::rename_other, {"/home/u/Vault/a.md"}), change("modify", "a.md")},
      {event(WatchEventKind::remove, {"/home/u/Vault/a.md"}), change("delete", "a.md")},
      {event(WatchEventKind::other, {"/home/u/Vault/a.md"}), change("modify", "a.md")},
      {event(WatchEventKind::create, {"/home/u/Other/a.md"}), std::nullopt},
      {event(WatchEventKind::create, {"/home/u/Vault"}), change("create", "")},
      {WatchEvent{WatchEventKind::create, {}}, std::nullopt},
      // Renames with both names.
      {event(WatchEventKind::rename_both, {"/home/u/Vault/a.md", "/home/u/Vault/sub/b.md"}),
       change("rename", "sub/b.md", "a.md")},
      {event(WatchEventKind::rename_both, {"/home/u/Vault/a.md"}), change("delete", "a.md")},
      {event(WatchEventKind::rename_both, {"/home/u/Vault/.git/x.md", "/home/u/Vault/x.md"}), change("create", "x.md")},
      {event(WatchEventKind::rename_both, {"/home/u/Vault/x.md", "/home/u/Vault/.corvane/trash/x.md"}),
       change("delete", "x.md")},
      {event(WatchEventKind::rename_both, {"/home/u/Vault/.corvane/a", "/home/u/Vault/.corvane/b"}), std::nullopt},
      {event(WatchEventKind::rename_both, {"/tmp/x.md", "/home/u/Vault/x.md"}), change("create", "x.md")},
      {event(WatchEventKind::rename_both, {"/home/u/Vault/x.md", "/tmp/x.md"}), change("delete", "x.md")},
      {event(WatchEventKind::rename_both, {"/tmp/x.md", "/tmp/y.md"}), std::nullopt},
  };
  for (const auto& test : cases) {
    // Labels a failure with the first path; the case without paths needs its own text, since
    // `front` on an empty vector is undefined.
    const std::string where = test.input.paths.empty() ? "(no paths)" : test.input.paths.front().string();
    EXPECT_EQ(classify_watch_event(test.input, kRoots), test.expected) << where;
  }
}

TEST(WatchClassification, ComparesRootsByteForByteOnThisPlatform) {
  EXPECT_EQ(to_vault_relative(kRoots, "/home/u/Vault/Sub/Note.md"), "Sub/Note.md");
  EXPECT_EQ(to_vault_relative(kRoots, "/home/u/vault/Note.md"), std::nullopt);
  // A root matches only up to a folder boundary, so "Vault2" is not inside "Vault" although the
  // text begins the same.
  EXPECT_EQ(to_vault_relative(kRoots, "/home/u/Vault2/Note.md"), std::nullopt);
  // Where folder names ignore case, the root matches in any spelling and the
  // remainder keeps its own.
  EXPECT_EQ(to_vault_relative(kRoots, "/HOME/u/vault/Sub/Note.md", PathCase::insensitive), "Sub/Note.md");
  EXPECT_EQ(to_vault_relative(kRoots, "/home/u/VAULT2/a.md", PathCase::insensitive), std::nullopt);
  // The second root is tried when the first does not match.
  EXPECT_EQ(to_vault_relative({"/display/Vault", "/real/Vault"}, "/real/Vault/a.md"), "a.md");
}

// Reserved and hidden folders count only at the top of the vault, so "sub/node_modules/x.js" is
// reported, while the temporary marker counts in a name at any depth. "NODE_MODULES" shows that
// case does not matter. The empty path, which is the root itself, is ignored as well.
TEST(WatchClassification, IgnoresReservedHiddenAndTemporaryPaths) {
  for (const char* ignored :
       {"", ".corvane", ".corvane/index-cache.json", ".git/config", "NODE_MODULES/x.js", "node_modules",
        ".corvane-tmp-12-34-0", "sub/.corvane-tmp-1-2-3", "sub/x.corvane-tmp-folder/a.md"}) {
    EXPECT_TRUE(is_ignored_watch_path(ignored)) << ignored;
  }
  for (const char* reported : {"a.md", "sub/.hidden/b.md", "sub/node_modules/x.js", "corvane/a.md"}) {
    EXPECT_FALSE(is_ignored_watch_path(reported)) << reported;
  }
}

struct FakeClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // The returned function reads `now` through `this` at each call, so moving `now` moves the time
  // `RecentWrites` sees. The clock must stay in place and outlive whatever holds the function.
  std::function<std::chrono::steady_clock::time_point()> function() {
    return [this] { return now; };
  }
};

TEST(OwnWrites, AnEchoCountsOnlyWithinTheWindowAndWithTheSameTime) {
  FakeClock clock;
  RecentWrites writes(clock.function());
  writes.remember("a.md", 1'700'000'000'123'456);
  // Asking does not use up the recording: the same question is answered with yes again further
  // down.
  EXPECT_TRUE(writes.is_own("a.md", 1'700'000'000'123'456));
  EXPECT_FALSE(writes.is_own("a.md", 1'700'000'000'123'457)) << "another program wrote after us";
  EXPECT_FALSE(writes.is_own("a.md", std::nullopt)) << "metadata could not be read";
  EXPECT_FALSE(writes.is_own("A.md", 1'700'000'000'123'456));
  // The window is open at its end: at an age of 2499 ms the recording still counts, and 1 ms
  // later, at exactly 2500 ms, it no longer does.
  clock.now += 2499ms;
  EXPECT_TRUE(writes.is_own("a.md", 1'700'000'000'123'456));
  clock.now += 1ms;
  EXPECT_FALSE(writes.is_own("a.md", 1'700'000'000'123'456));
}

TEST(OwnWrites, PrunesStaleRecordingsOnlyPastTheThreshold) {
  FakeClock clock;
  RecentWrites writes(clock.function());
  // The clock stands still here, so all 513 recordings have the same age and go stale together.
  for (int i = 0; i < 513; ++i) writes.remember("n" + std::to_string(i), i);
  EXPECT_EQ(writes.size(), 513u);
  clock.now += 2500ms;
  EXPECT_EQ(writes.size(), 513u) << "lookups and time alone never prune";
  // Pruning happens inside `remember`. The 513 old recordings are now 2500 ms old and fall out,
  // which leaves only the new one.
  writes.remember("fresh", 1);
  EXPECT_EQ(writes.size(), 1u);
}

TEST(OwnWrites, RecordsTheEntryTimeTheWayExpectationsRoundIt) {
  auto writes = std::make_shared<RecentWrites>();
  // The time is given in milliseconds with a fraction and stored in whole microseconds, rounded:
  // 1700000000123.4565 ms becomes 1700000000123457. Cutting the fraction off would give a value
  // ending in 456, and the echo would not be recognised.
  remember_own_write(writes, "a.md", 1700000000123.4565);
  EXPECT_TRUE(writes->is_own("a.md", 1'700'000'000'123'457));
}

// Stands in for the real event sender and keeps what it is given. The function from `sender`
// captures `this`, so the collector must outlive each context that holds it.
class Collector {
 public:
  EventSender sender() {
    return [this](std::string_view name, const Json& payload) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex_);
      names_.emplace_back(name);
      payloads_.push_back(payload);
      return {};
    };
  }
  // Returns a copy made under the lock, so a test can index into it freely; it does not see
  // payloads that arrive later.
  std::vector<Json> payloads() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<Json> payloads_;
};

class DeliveryTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  Collector collector;
  // Each call builds a new context around the same `writes` and `collector`, so recordings and
  // payloads add up over the deliveries of one test.
  WatchContext context() {
    return WatchContext{{dir.path(), dir.path()}, dir.path(), "v0123456789abcdef", writes, collector.sender()};
  }
  // Notifications carry absolute paths, while the payloads are expected to hold paths relative to
  // the vault.
  std::string abs(const std::string& relative) { return (dir.path() / relative).string(); }
  std::shared_ptr<RecentWrites> writes = std::make_shared<RecentWrites>();
};

TEST_F(DeliveryTest, SendsOneBatchWithoutDuplicatesOrIgnoredPaths) {
  // Of the five notifications three survive: the path under ".corvane" is ignored, and the second
  // change of "a.md" becomes the same "modify" as the first. The rename stays although it also
  // concerns "a.md", because it is a different change.
  on_watch_events(
      context(),
      {event(WatchEventKind::modify_data, {abs("a.md")}), event(WatchEventKind::create, {abs(".corvane/x.json")}),
       event(WatchEventKind::modify_metadata, {abs("a.md")}),
       event(WatchEventKind::rename_both, {abs("a.md"), abs("b.md")}), event(WatchEventKind::remove, {abs("c.md")})});
  ASSERT_EQ(collector.names(), std::vector<std::string>{"vault://fs"});
  EXPECT_EQ(collector.payloads()[0].dump(),
            R"({"rootId":"v0123456789abcdef","events":[{"kind":"modify","path":"a.md"},)"
            R"({"kind":"rename","path":"b.md","oldPath":"a.md"},{"kind":"delete","path":"c.md"}]})");
}

TEST_F(DeliveryTest, SendsNothingWhenEverythingIsFiltered) {
  on_watch_events(context(), {event(WatchEventKind::create, {abs("node_modules/a.js")}),
                              event(WatchEventKind::access, {abs("a.md")})});
  // A delivery with nothing left sends no event at all, not one with an empty list.
  EXPECT_TRUE(collector.names().empty());
}

TEST_F(DeliveryTest, CutsLargeDeliveriesIntoEventsOfAThousand) {
  std::vector<WatchEvent> events;
  for (int i = 0; i < 2500; ++i)
    events.push_back(event(WatchEventKind::create, {abs("n" + std::to_string(i) + ".md")}));
  on_watch_events(context(), events);
  const auto payloads = collector.payloads();
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_EQ(payloads[0]["events"].size(), 1000u);
  EXPECT_EQ(payloads[1]["events"].size(), 1000u);
  EXPECT_EQ(payloads[2]["events"].size(), 500u);
  EXPECT_EQ(payloads[0]["events"][0]["path"], "n0.md");
  // The last batch starts at change 2000, so its index 499 is "n2499.md": the cuts neither lose
  // nor reorder anything.
  EXPECT_EQ(payloads[2]["events"][499]["path"], "n2499.md");
}

TEST_F(DeliveryTest, DropsTheEchoOfAnOwnWriteButReportsOtherChangesOfTheFile) {
  auto written = write_file(dir.path(), "note.md", "hello", Expect::any());
  ASSERT_TRUE(written) << written.error().message;
  remember_own_write(writes, written->path, written->mtime_ms);

  // One recording has to silence both notifications, since a single write can cause several.
  on_watch_events(context(), {event(WatchEventKind::create, {abs("note.md")}),
                              event(WatchEventKind::modify_data, {abs("note.md")})});
  EXPECT_TRUE(collector.names().empty());

  // The file is still there with its recorded time, yet the removal is reported: the check for own
  // writes must not hide deletions.
  on_watch_events(context(), {event(WatchEventKind::remove, {abs("note.md")})});
  ASSERT_EQ(collector.payloads().size(), 1u);
  EXPECT_EQ(collector.payloads()[0]["events"][0]["kind"], "delete");

  // Another program rewrites the file: its time changes, so it is reported.
  std::filesystem::last_write_time(dir / "note.md", std::filesystem::file_time_type::clock::now() + 5s);
  on_watch_events(context(), {event(WatchEventKind::modify_data, {abs("note.md")})});
  ASSERT_EQ(collector.payloads().size(), 2u);
  EXPECT_EQ(collector.payloads()[1]["events"][0]["kind"], "modify");
}

TEST_F(DeliveryTest, AFacilityErrorAsksForTheWholeVault) {
  // Two errors lead to one event. Its empty path means the whole vault and is sent even though
  // `is_ignored_watch_path` rejects an empty path in ordinary notifications.
  on_watch_errors(context(), {{"The change queue overflowed"}, {"Could not watch x"}});
  ASSERT_EQ(collector.payloads().size(), 1u);
  EXPECT_EQ(collector.payloads()[0].dump(), R"({"rootId":"v0123456789abcdef","events":[{"kind":"modify","path":""}]})");
}

TEST_F(DeliveryTest, AFailedSendIsReportedAndTheRestStillGoesOut) {
  int calls = 0;
  auto failing = context();
  // Replaces only the sender; the count is captured by reference to show how often sending was
  // tried.
  failing.send = [&](std::string_view, const Json&) -> std::expected<void, std::string> {
    ++calls;
    return std::unexpected("window gone");
  };
  // 1500 changes make two batches, of 1000 and 500. They are all equal, so the two calls expected
  // below also show that `emit_change_batches` does not remove duplicates itself.
  std::vector<FsChange> changes(1500, change("modify", "a.md"));
  ::testing::internal::CaptureStderr();
  emit_change_batches(failing, changes);
  // Ends the capture before the checks, so that their own output is not swallowed.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 2);
  // Searches for the line instead of comparing the whole text, because both sends fail and more
  // than one message may be there.
  EXPECT_NE(errors.find("[corvane] could not emit vault://fs: window gone\n"), std::string::npos);
}

}  // namespace
}  // namespace corvane
