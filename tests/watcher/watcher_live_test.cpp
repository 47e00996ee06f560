// The watcher on real folders with real inotify: what an outside program does
// arrives as "vault://fs" events, and what the program itself writes does not.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "support/temp_dir.hpp"
#include "vault/file_ops.hpp"
#include "vault/watch_inotify.hpp"
#include "vault/watcher.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The fixture starts a real watcher on a temporary folder and collects each batch it sends. The
// sender appends under `mutex` and the tests read through `settle`, so `batches` must not be
// touched without that lock.
class LiveWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolves symbolic links in the temporary path, so the watched root and the paths the tests
    // build from it share one spelling.
    root = std::filesystem::canonical(dir.path());
    // The callback captures `this` and uses the mutex, the condition variable and `batches`, so
    // the watcher must not outlive them.
    auto started = start_vault_watcher(
        "vtest", root, writes, [this](std::string_view name, const Json& payload) -> std::expected<void, std::string> {
          std::lock_guard lock(mutex);
          EXPECT_EQ(name, "vault://fs");
          EXPECT_EQ(payload["rootId"], "vtest");
          batches.push_back(payload["events"]);
          arrived.notify_all();
          return {};
        });
    // A failed start leaves `SetUp` here, before the empty result would be dereferenced below.
    ASSERT_TRUE(started) << started.error().message;
    watcher = std::move(*started);
  }

  // Waits until nothing new has arrived for `quiet` (at most `limit`), then
  // answers every batch so far and forgets them.
  std::vector<Json> settle(std::chrono::milliseconds quiet = 900ms, std::chrono::milliseconds limit = 10s) {
    // `wait_for` gives up the mutex while it sleeps, which lets the sender append a batch in the
    // meantime. Batches that came before the call do not restart the wait, but they are part of
    // the answer.
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t seen = batches.size();
    // Each new batch restarts the quiet period: with the defaults, one arriving after 500 ms moves
    // the end to about 1400 ms. The deadline is tested only between waits, so the last wait can
    // run past `limit` by up to `quiet`.
    while (std::chrono::steady_clock::now() < deadline) {
      if (!arrived.wait_for(lock, quiet, [&] { return batches.size() != seen; })) break;
      seen = batches.size();
    }
    // The lock is still held, so no batch can slip in between taking the list and clearing it.
    auto result = std::move(batches);
    batches.clear();
    return result;
  }

  void write_outside(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories((root / relative).parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the function returns. Nothing is recorded in `writes`, which is what makes this an
    // outside change.
    std::ofstream(root / relative, std::ios::binary) << content;
  }

  testing::TempDir dir;
  std::filesystem::path root;
  // Shared with the watcher, so a write recorded here by a test is known to it as the program's
  // own.
  RecentWritesHandle writes = std::make_shared<RecentWrites>();
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Json> batches;
  // Declared last and therefore destroyed first, while everything its callback uses still exists.
  std::unique_ptr<VaultWatcher> watcher;
};

TEST_F(LiveWatcherTest, AnOutsideRenameArrivesAsExactlyOneRename) {
  write_outside("a.md", "# A");
  // Takes away the batch for the creation, so that only the rename can be in the next one.
  settle();
  std::filesystem::rename(root / "a.md", root / "b.md");
  const auto batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(), R"([{"kind":"rename","path":"b.md","oldPath":"a.md"}])");
}

TEST_F(LiveWatcherTest, OutsideCreationsWritesAndRemovalsArrive) {
  write_outside("new.md", "x");
  auto batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  // Creating the file and writing its content must merge into a single "create". The text
  // comparison also fixes the order of the keys.
  EXPECT_EQ(batches[0].dump(), R"([{"kind":"create","path":"new.md"}])");

  write_outside("new.md", "changed");
  batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(), R"([{"kind":"modify","path":"new.md"}])");

  std::filesystem::remove(root / "new.md");
  batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(), R"([{"kind":"delete","path":"new.md"}])");
}

TEST_F(LiveWatcherTest, TheProgramsOwnWritesMakeNoEvent) {
  // The first round creates the file, because it must be absent; the second replaces the existing
  // one. Both ways of writing have to stay silent.
  for (const auto& expect : {Expect::absent(), Expect::any()}) {
    auto written = write_file(root, "own.md", "from the program", expect);
    ASSERT_TRUE(written) << written.error().message;
    // The modification time is known only after the write, so the recording has to follow it.
    remember_own_write(writes, written->path, written->mtime_ms);
  }
  EXPECT_TRUE(settle().empty());
  // The same file written by someone else right after is reported.
  write_outside("own.md", "from elsewhere, later");
  // Moves the time clearly away from the recorded one. An equal time would make this change look
  // like the program's own write.
  std::filesystem::last_write_time(root / "own.md", std::filesystem::file_time_type::clock::now() + 3s);
  const auto batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(), R"([{"kind":"modify","path":"own.md"}])");
}

TEST_F(LiveWatcherTest, ReservedHiddenDependencyAndTemporaryPathsMakeNoEvent) {
  write_outside(".corvane/index-cache.json", "{}");
  write_outside(".git/config", "x");
  write_outside("node_modules/pkg/index.js", "x");
  write_outside("Node_Modules/x.js", "x");
  write_outside("sub/.corvane-tmp-1-2-3", "x");
  std::filesystem::create_directories(root / "sub2");
  settle();  // the folders themselves are visible changes; what is inside them is not
  write_outside(".corvane/snapshots/a.json", "{}");
  write_outside("node_modules/pkg/more.js", "x");
  write_outside("sub2/.corvane-tmp-9-9-9", "x");
  // Both ends of this rename are ignored paths, so it must not turn into a creation or a deletion
  // either.
  std::filesystem::rename(root / "sub2/.corvane-tmp-9-9-9", root / ".corvane/moved");
  // On a busy machine a folder's own event may come late; nothing inside them ever comes.
  const std::set<std::string> visible_folders{".corvane", ".git", "node_modules", "Node_Modules", "sub", "sub2"};
  // An empty answer passes too; the loop only rejects paths other than the listed folders.
  for (const auto& batch : settle()) {
    for (const auto& event : batch)
      EXPECT_TRUE(visible_folders.contains(event["path"].get<std::string>())) << event.dump();
  }
}

TEST_F(LiveWatcherTest, FoldersCreatedLaterAreWatchedAndRenamedFoldersKeepTheirNames) {
  // The inner folder and the file can appear before the new outer folder has a watch. Each of the
  // three must still be reported once, parents before children.
  std::filesystem::create_directories(root / "a/b");
  write_outside("a/b/deep.md", "x");
  auto batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(),
            R"([{"kind":"create","path":"a"},{"kind":"create","path":"a/b"},{"kind":"create","path":"a/b/deep.md"}])");

  std::filesystem::rename(root / "a", root / "z");
  batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(), R"([{"kind":"rename","path":"z","oldPath":"a"}])");

  // Only the outer folder was renamed, yet a change two levels down must carry the new prefix
  // "z/b" and not "a/b".
  write_outside("z/b/deep.md", "changed");
  batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(), R"([{"kind":"modify","path":"z/b/deep.md"}])");
}

TEST_F(LiveWatcherTest, AFolderMovedOutOfTheVaultIsForgotten) {
  testing::TempDir outside;
  std::filesystem::create_directories(root / "gone");
  settle();
  // A rename cannot cross file systems, so both temporary folders have to be on the same one.
  std::filesystem::rename(root / "gone", outside / "gone");
  auto batches = settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(), R"([{"kind":"delete","path":"gone"}])");
  // An inotify watch stays with a folder wherever it is moved, so this write would still be
  // noticed if the watch had been kept.
  std::ofstream(outside / "gone" / "later.md") << "x";
  EXPECT_TRUE(settle().empty());
}

TEST_F(LiveWatcherTest, ABurstOfFilesArrivesInEventsOfAThousand) {
  std::filesystem::create_directories(root / "burst");
  settle();
  for (int i = 0; i < 2500; ++i) {
    std::ofstream(root / "burst" / ("n" + std::to_string(i) + ".md")) << i;
  }
  // A busy machine may take a while to deliver the first piece: wait for the
  // whole burst before the usual quiet period.
  {
    // The inner block releases the lock before `settle` takes the same mutex, which would
    // otherwise deadlock. A timeout is not checked here; the count of paths below fails instead.
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, 30s, [&] {
      std::size_t count = 0;
      for (const auto& batch : batches) count += batch.size();
      return count >= 2500;
    });
  }
  const auto batches = settle(1500ms, 20s);
  // However the writes fall into quiet periods, no event carries more than a
  // thousand changes, and every file arrives once, in order.
  ASSERT_GE(batches.size(), 3u);
  std::vector<std::string> paths;
  for (const auto& batch : batches) {
    EXPECT_LE(batch.size(), 1000u);
    for (const auto& event : batch) {
      // Other kinds are skipped, because a file whose creation and write fall into different
      // batches may also bring a "modify".
      if (event["kind"] == "create") paths.push_back(event["path"].get<std::string>());
    }
  }
  ASSERT_EQ(paths.size(), 2500u);
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], "burst/n" + std::to_string(i) + ".md");
}

TEST_F(LiveWatcherTest, AStoppedWatcherSendsNothingMore) {
  // Destroying the watcher is how it is stopped; the write comes only after that.
  watcher.reset();
  write_outside("after.md", "x");
  EXPECT_TRUE(settle(600ms).empty());
}

TEST(VaultWatcherStart, AMissingFolderCannotBeWatched) {
  testing::TempDir dir;
  auto started = start_vault_watcher("v", dir / "missing", std::make_shared<RecentWrites>(), nullptr);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, VaultErrorCode::io);
  EXPECT_TRUE(started.error().message.starts_with("Could not watch the vault folder: ")) << started.error().message;
  EXPECT_FALSE(started.error().path.has_value());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Counts the watches set on a prepared tree, without waiting for notifications. The filter
// receives paths relative to the root, and "x.corvane-tmp-1" is left out because the temporary
// marker also counts in the middle of a name.
TEST(InotifyFolders, IgnoredFoldersGetNoWatchOfTheirOwn) {
  testing::TempDir dir;
  for (const char* folder :
       {"sub/deep", "node_modules/pkg/lib", ".git/objects", ".corvane/snapshots", "x.corvane-tmp-1"}) {
    std::filesystem::create_directories(dir / folder);
  }
  // Following this link would reach "sub" and "sub/deep" a second time under another name.
  std::filesystem::create_directory_symlink(dir / "sub", dir / "link-to-sub");
  auto watch = InotifyWatch::create([](WatchEvent) {}, [](WatchError) {},
                                    [](const std::string& relative) { return is_ignored_watch_path(relative); });
  ASSERT_TRUE(watch);
  ASSERT_TRUE((*watch)->watch_recursive(dir.path()));
  EXPECT_EQ((*watch)->watched_folders(), 3u) << "the root, sub and sub/deep; links are never followed";
}

}  // namespace
}  // namespace corvane
