/*
 * Checks that atomic_write() either puts the whole new content in place or leaves the target as it
 * was, with no temporary file behind. The write path goes through a replaceable SystemCalls
 * object; ScriptedCalls, put in place by ScopedSystemCalls for one scope, makes chosen steps fail
 * or changes the disk between them. The tests follow the path from the size cap and the
 * expectation through temporary name, write, flush and placement by link or rename. The last test
 * covers the time conversions that the mtime expectation depends on.
 */
#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "vault/atomic_write.hpp"
#include "vault/file_time.hpp"
#include "vault/paths.hpp"
#include "vault/system_calls.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Plays the part of another program: it writes straight to the path and takes no notice of the
// scripted calls.
void write_whole(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Calls that fail where a test says, record the waits instead of sleeping, and
// otherwise do the real thing.
class ScriptedCalls : public SystemCalls {
 public:
  // When set, this stands in for the real flush entirely, even if it returns 0.
  std::function<int(int fd)> fsync_result;
  // Like before_link and rename_result, a nonzero answer is returned as the error, and 0 goes on
  // to the real call. A hook can therefore just cause a side effect at that moment and let the
  // write continue.
  std::function<int()> write_result;
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> before_link;
  std::function<int(int attempt)> rename_result;                     // 0: do the real rename
  std::function<bool(const std::filesystem::path&)> create_refused;  // true: answer EEXIST
  std::vector<std::chrono::milliseconds> waits;
  // Holds each name tried, the refused ones included, because it is filled before the refusal is
  // decided.
  std::vector<std::filesystem::path> created;
  int renames = 0;

  std::expected<int, int> create_exclusive(const std::filesystem::path& path) override {
    created.push_back(path);
    if (create_refused && create_refused(path)) return std::unexpected(EEXIST);
    return SystemCalls::create_exclusive(path);
  }
  int write_all(int fd, const char* data, std::size_t size) override {
    if (write_result) {
      if (const int error = write_result(); error != 0) return error;
    }
    return SystemCalls::write_all(fd, data, size);
  }
  int fsync(int fd) override { return fsync_result ? fsync_result(fd) : SystemCalls::fsync(fd); }
  int link(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (before_link) {
      if (const int error = before_link(from, to); error != 0) return error;
    }
    return SystemCalls::link(from, to);
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // Counted before the script is asked, so attempts are numbered from 1.
    ++renames;
    if (rename_result) {
      if (const int error = rename_result(renames); error != 0) return error;
    }
    return SystemCalls::rename(from, to);
  }
  // Keeps the retry tests instant, while the recorded delays still show the schedule.
  void sleep(std::chrono::milliseconds delay) override { waits.push_back(delay); }
};

class AtomicWriteTest : public ::testing::Test {
 protected:
  std::filesystem::path target(std::string_view name = "note.md") const { return dir_.path() / name; }

  // Searches subfolders as well, since a temporary file is made in the folder of its target.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const auto name = entry.path().filename().string();
      if (name.starts_with(kTempFilePrefix)) found.push_back(name);
    }
    return found;
  }

  // For files that must exist: an empty value at either level throws and fails the test.
  std::int64_t mtime_us(const std::filesystem::path& path) const {
    return stat_target(path, "x").value().value().mtime_us;
  }

  testing::TempDir dir_;
};

TEST_F(AtomicWriteTest, CapsAllowExactlyTheCapAndNameWholeMegabytes) {
  constexpr std::size_t kTwoMiB = 2 * 1024 * 1024;
  const std::string exact(kTwoMiB, 'x');
  ASSERT_TRUE(atomic_write(target(), exact, kTwoMiB, Expect::any(), "config.json").has_value());
  EXPECT_EQ(std::filesystem::file_size(target()), kTwoMiB);
  EXPECT_EQ(atomic_write(target(), exact + "y", kTwoMiB, Expect::any(), "config.json").error(),
            VaultError(VaultErrorCode::unsupported, "File is larger than the 2 MB write limit", "config.json"));
  // The message divides the cap into whole megabytes, so 4,096 bytes shows as 0 MB.
  EXPECT_EQ(atomic_write(target(), std::string(4097, 'x'), 4096, Expect::any(), "updates.json").error().message,
            "File is larger than the 0 MB write limit");
  // Untouched pages of an anonymous mapping cost nothing; the cap is checked before any byte is read.
  const std::size_t huge = kMaxVaultFileBytes + 1;
  // The mapping gives a view one byte over the cap without filling that much memory. Code that
  // read or copied the content before checking its size would make this test very slow or run out
  // of memory.
  void* pages = ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  EXPECT_EQ(atomic_write(target(), std::string_view(static_cast<const char*>(pages), huge), kMaxVaultFileBytes,
                         Expect::any(), "big.bin")
                .error()
                .message,
            "File is larger than the 512 MB write limit");
  ::munmap(pages, huge);
  // Both later refusals left the first file in place at its full 2 MB.
  EXPECT_EQ(std::filesystem::file_size(target()), kTwoMiB);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AtomicWriteTest, ExpectationsDecideWhetherTheWriteGoesAhead) {
  // absent: creates the file and its missing folders, refuses an existing one.
  ASSERT_TRUE(atomic_write(target("new/deeper/a.md"), "one", kMaxVaultFileBytes, Expect::absent(), "a").has_value());
  EXPECT_EQ(dir_.read("new/deeper/a.md"), "one");
  EXPECT_EQ(atomic_write(target("new/deeper/a.md"), "two", kMaxVaultFileBytes, Expect::absent(), "a").error(),
            VaultError(VaultErrorCode::exists, "A file already exists at this path", "a"));
  EXPECT_EQ(dir_.read("new/deeper/a.md"), "one");

  // mtime: the time of a fresh entry matches; one microsecond off does not.
  const auto written = mtime_us(target("new/deeper/a.md"));
  // Expectations carry milliseconds as a double with microseconds in the fraction, so a difference
  // of a single microsecond still has to count.
  const double ms = micros_to_ms(written);
  EXPECT_EQ(
      atomic_write(target("new/deeper/a.md"), "x", kMaxVaultFileBytes, Expect::mtime(micros_to_ms(written + 1)), "a")
          .error(),
      VaultError(VaultErrorCode::conflict, "The file changed on disk since it was read", "a"));
  EXPECT_EQ(dir_.read("new/deeper/a.md"), "one");
  const auto placed = atomic_write(target("new/deeper/a.md"), "three", kMaxVaultFileBytes, Expect::mtime(ms), "a");
  ASSERT_TRUE(placed.has_value()) << placed.error().diagnostic_text();
  EXPECT_EQ(dir_.read("new/deeper/a.md"), "three");
  // The answer describes the placed file, so it can carry the next expectation.
  EXPECT_EQ(placed->mtime_us, mtime_us(target("new/deeper/a.md")));
  EXPECT_EQ(placed->size, 5u);

  // An expected time implies an existing file, so a missing one is a conflict and is not created
  // anew.
  std::filesystem::remove(target("new/deeper/a.md"));
  EXPECT_EQ(atomic_write(target("new/deeper/a.md"), "x", kMaxVaultFileBytes, Expect::mtime(ms), "a").error(),
            VaultError(VaultErrorCode::conflict, "The file no longer exists on disk", "a"));
  EXPECT_FALSE(std::filesystem::exists(target("new/deeper/a.md")));

  // any: replaces whatever is there.
  dir_.write("b.md", "old");
  ASSERT_TRUE(atomic_write(target("b.md"), "new", kMaxVaultFileBytes, Expect::any(), "b").has_value());
  EXPECT_EQ(dir_.read("b.md"), "new");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AtomicWriteTest, FoldersAndLinksToFoldersAreNotFiles) {
  std::filesystem::create_directories(target("folder"));
  // The link is followed when the target is classified, so a link to a folder gets the same
  // refusal as the folder.
  std::filesystem::create_directory_symlink(target("folder"), target("folder-link"));
  const VaultError folder_error(VaultErrorCode::not_a_file, "Is a directory", "r");
  EXPECT_EQ(atomic_write(target("folder"), "x", 10, Expect::any(), "r").error(), folder_error);
  EXPECT_EQ(atomic_write(target("folder-link"), "x", 10, Expect::any(), "r").error(), folder_error);
  EXPECT_EQ(atomic_write("relative-name.md", "x", 10, Expect::any(), "r").error(),
            VaultError(VaultErrorCode::invalid_path, "Path has no parent directory", "r"));
}

TEST_F(AtomicWriteTest, AReplacedFileKeepsItsAccessRights) {
  dir_.write("private.json", "{}");
  // Placing a new file over the old one would bring the new file's own mode, so the rights have to
  // be carried over. Without that, a private file could become readable to others after a save.
  ASSERT_EQ(::chmod(target("private.json").c_str(), 0600), 0);
  ASSERT_TRUE(atomic_write(target("private.json"), "{\"a\":1}", 100, Expect::any(), "p").has_value());
  EXPECT_EQ(std::filesystem::status(target("private.json")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AtomicWriteTest, EveryFailureLeavesTheTargetAndNoTemporaryFile) {
  // `script` arranges the failure and is given the target's path, for the case that changes the
  // file itself.
  struct Case {
    std::string_view name;
    std::function<void(ScriptedCalls&, const std::filesystem::path& target)> script;
    Expect expect;
    VaultError error;
  };
  // The cases fail at different steps: getting a name, writing, flushing, comparing the time again
  // and renaming. Whatever the step, the same three things are checked: the error, the old content
  // and the absence of temporary files.
  const Case cases[] = {
      {"disk full while writing", [](ScriptedCalls& c, auto&) { c.write_result = [] { return ENOSPC; }; },
       Expect::any(), VaultError(VaultErrorCode::io, "The disk is full", "r")},
      {"flush fails", [](ScriptedCalls& c, auto&) { c.fsync_result = [](int) { return EIO; }; }, Expect::any(),
       describe_io_error(EIO, "r")},
      {"rename refused for good", [](ScriptedCalls& c, auto&) { c.rename_result = [](int) { return EXDEV; }; },
       Expect::any(), describe_io_error(EXDEV, "r")},
      {"target held by another program", [](ScriptedCalls& c, auto&) { c.rename_result = [](int) { return EBUSY; }; },
       Expect::any(), VaultError(VaultErrorCode::io, "The file is in use by another program", "r")},
      {"changed between the checks",
       [](ScriptedCalls& c, const std::filesystem::path& t) {
         // Runs at the moment the data is written and moves the target's modification time to
         // 1,000,000,000 s, leaving its access time alone. It then returns 0, so the write goes on
         // and only a comparison made after it can notice. The path is captured by copy because
         // the script's argument is a temporary that is gone by then.
         c.write_result = [t] {
           // Another program saves the file while ours is being written.
           const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
           ::utimensat(AT_FDCWD, t.c_str(), times, 0);
           return 0;
         };
       },
       Expect::mtime(0), VaultError(VaultErrorCode::conflict, "The file changed on disk since it was read", "r")},
      {"no free temporary name",
       [](ScriptedCalls& c, auto&) { c.create_refused = [](const std::filesystem::path&) { return true; }; },
       Expect::any(), VaultError(VaultErrorCode::exists, "Already exists", "r")},
  };
  for (const auto& c : cases) {
    dir_.write("note.md", "original");
    Expect expect = c.expect;
    // The 0 in the table only marks the kind of expectation; the real time is known once the file
    // above has been written.
    if (expect.kind == Expect::Kind::mtime) expect.ms = micros_to_ms(mtime_us(target()));
    ScriptedCalls calls;
    c.script(calls, target());
    // Declared after `calls`, so it is taken down first and the installed object is never a
    // destroyed one.
    ScopedSystemCalls installed(calls);
    const auto result = atomic_write(target(), "replacement", 100, expect, "r");
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(dir_.read("note.md"), "original") << c.name;
    EXPECT_TRUE(temp_files().empty()) << c.name;
  }
}

TEST_F(AtomicWriteTest, AbsentNeverReplacesAFileThatAppearsAtTheLastMoment) {
  ScriptedCalls calls;
  // The file appears after the check for absence and just before the link. link() refuses a name
  // that exists, whereas rename() would replace the other program's file without a word.
  calls.before_link = [](const std::filesystem::path&, const std::filesystem::path& to) {
    write_whole(to, "written by someone else");
    return 0;
  };
  ScopedSystemCalls installed(calls);
  EXPECT_EQ(atomic_write(target(), "mine", 100, Expect::absent(), "r").error(),
            VaultError(VaultErrorCode::exists, "A file already exists at this path", "r"));
  EXPECT_EQ(dir_.read("note.md"), "written by someone else");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AtomicWriteTest, AbsentWithoutHardLinksFallsBackToACheckedRename) {
  ScriptedCalls calls;
  calls.before_link = [](auto&, auto&) { return EPERM; };  // as on a file system without hard links
  ScopedSystemCalls installed(calls);
  ASSERT_TRUE(atomic_write(target(), "mine", 100, Expect::absent(), "r").has_value());
  EXPECT_EQ(dir_.read("note.md"), "mine");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AtomicWriteTest, TransientRenameFailuresAreRetriedOnTheSchedule) {
  dir_.write("note.md", "original");
  ScriptedCalls calls;
  // Attempts 1 to 3 fail and the fourth succeeds, so exactly three waits are expected below.
  calls.rename_result = [](int attempt) { return attempt <= 3 ? EACCES : 0; };
  {
    ScopedSystemCalls installed(calls);
    ASSERT_TRUE(atomic_write(target(), "freed in time", 100, Expect::any(), "r").has_value());
  }
  EXPECT_EQ(calls.waits, (std::vector<std::chrono::milliseconds>{15ms, 30ms, 60ms}));
  EXPECT_EQ(dir_.read("note.md"), "freed in time");

  ScriptedCalls never;
  never.rename_result = [](int) { return EACCES; };
  {
    ScopedSystemCalls installed(never);
    EXPECT_EQ(atomic_write(target(), "never placed", 100, Expect::any(), "r").error(),
              VaultError(VaultErrorCode::permission, "Permission denied", "r"));
  }
  EXPECT_EQ(never.renames, kMaxMoveTries);
  // The delay doubles from 15 to 240 ms and then stays at 250, where doubling would give 480. A
  // rename that never succeeds costs 965 ms of waiting in all before the error is returned.
  EXPECT_EQ(never.waits, (std::vector<std::chrono::milliseconds>{15ms, 30ms, 60ms, 120ms, 240ms, 250ms, 250ms}));
  EXPECT_EQ(dir_.read("note.md"), "freed in time");
  EXPECT_TRUE(temp_files().empty());

  ScriptedCalls final_error;
  // A rename across file systems cannot succeed later, so the error comes back after one try and
  // no wait.
  final_error.rename_result = [](int) { return EXDEV; };
  ScopedSystemCalls installed(final_error);
  EXPECT_FALSE(atomic_write(target(), "x", 100, Expect::any(), "r").has_value());
  EXPECT_EQ(final_error.renames, 1);
  EXPECT_TRUE(final_error.waits.empty());
}

TEST_F(AtomicWriteTest, TemporaryNamesAreNeverReusedAndGiveUpAfter32) {
  ScriptedCalls calls;
  int refused = 0;
  // The first five names are refused. The first write thus takes its sixth name and the second
  // write the seventh, which gives the seven recorded names.
  calls.create_refused = [&](const std::filesystem::path&) { return ++refused <= 5; };
  {
    ScopedSystemCalls installed(calls);
    ASSERT_TRUE(atomic_write(target(), "x", 100, Expect::any(), "r").has_value());
    ASSERT_TRUE(atomic_write(target(), "y", 100, Expect::any(), "r").has_value());
  }
  ASSERT_EQ(calls.created.size(), 7u);
  const std::set<std::filesystem::path> distinct(calls.created.begin(), calls.created.end());
  // Also compares names across the two writes: the second must not use a name of the first again,
  // although that file is long gone.
  EXPECT_EQ(distinct.size(), calls.created.size());
  const auto name = calls.created.front().filename().string();
  // The process id in the name keeps two running programs from picking the same one.
  EXPECT_TRUE(name.starts_with(std::string(kTempFilePrefix) + std::to_string(::getpid()) + "-")) << name;
  // The temporary file has to share the target's folder, because a link or rename works only
  // within one file system.
  EXPECT_EQ(calls.created.front().parent_path(), dir_.path());

  ScriptedCalls full;
  full.create_refused = [](const std::filesystem::path&) { return true; };
  ScopedSystemCalls installed(full);
  EXPECT_EQ(atomic_write(target(), "z", 100, Expect::any(), "r").error(),
            VaultError(VaultErrorCode::exists, "Already exists", "r"));
  // A folder in which every name is taken ends in an error after a fixed number of tries, not in
  // an endless loop.
  EXPECT_EQ(full.created.size(), static_cast<std::size_t>(kMaxTempNameAttempts));
}

TEST_F(AtomicWriteTest, ConcurrentWritesToOneTargetLeaveOneWholeContent) {
  std::vector<std::string> contents;
  // Each content is 10,000 copies of one letter, from a to h, so a mixture of two writes or a
  // cut-off one would match none of them.
  for (int i = 0; i < 8; ++i) contents.push_back(std::string(10'000, static_cast<char>('a' + i)));
  std::vector<std::thread> writers;
  for (const auto& content : contents) {
    // The content is copied into each thread. 8 threads with 5 rounds make 40 writes to one path,
    // and none of them may fail because of another.
    writers.emplace_back([&, content] {
      for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(atomic_write(target(), content, kMaxVaultFileBytes, Expect::any(), "r").has_value());
      }
    });
  }
  // The file is read only after all writers have finished, when one of them has placed the last
  // version.
  for (auto& writer : writers) writer.join();
  const auto final_content = dir_.read("note.md");
  EXPECT_NE(std::find(contents.begin(), contents.end(), final_content), contents.end());
  EXPECT_TRUE(temp_files().empty());
}

TEST(FileTimeTest, MicrosecondConversions) {
  // 1,500 ns is 1.5 µs, and the fraction is cut off, not rounded.
  EXPECT_EQ(statx_time_us({.tv_sec = 0, .tv_nsec = 1500}), 1);
  EXPECT_EQ(micros_to_ms(statx_time_us({.tv_sec = 0, .tv_nsec = 1500})), 0.001);
  EXPECT_EQ(statx_time_us({.tv_sec = 1'700'000'000, .tv_nsec = 123'456'789}), 1'700'000'000'123'456);
  // Before 1970 the count truncates toward zero: -0.5 µs is 0, -1.5 µs is -1.
  EXPECT_EQ(statx_time_us({.tv_sec = -1, .tv_nsec = 999'999'500}), 0);
  EXPECT_EQ(statx_time_us({.tv_sec = -1, .tv_nsec = 999'998'500}), -1);
  EXPECT_EQ(ms_to_micros(0.0625), 63);  // 62.5 µs: halves away from zero
  EXPECT_EQ(ms_to_micros(-0.0625), -63);
  // Values without a microsecond count still give a defined result: NaN becomes 0, and sizes
  // beyond 64 bits stop at the nearest limit.
  EXPECT_EQ(ms_to_micros(std::nan("")), 0);
  EXPECT_EQ(ms_to_micros(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ms_to_micros(-1e300), std::numeric_limits<std::int64_t>::min());
  // Every realistic file time survives the trip through milliseconds.
  for (const std::int64_t micros : {1'700'000'000'123'457LL, 4'102'444'800'000'001LL, -1LL, 999LL}) {
    // A double near 4.1e12 ms has steps of about 0.0005 ms, so the stored time is off by at most a
    // quarter of a microsecond. Rounding on the way back removes that, where truncating could lose
    // one.
    EXPECT_EQ(ms_to_micros(micros_to_ms(micros)), micros) << micros;
  }
}

}  // namespace
}  // namespace corvane
