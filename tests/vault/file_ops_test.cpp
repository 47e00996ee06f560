/*
 * Runs the vault's file operations on real temporary folders: listing, stat, reading, making
 * folders, renaming, permanent deletion and writing. A typical test lays out files and links with
 * the fixture's helpers, calls an operation with root() and a path relative to it, and compares
 * the returned entry or VaultError. Tests of refusals often look at the disk again, to see that
 * nothing was changed. Two SystemCalls subclasses, installed for the length of a test, alter the
 * disk in the middle of an operation, which makes races repeatable. Paths under ../outside lie
 * beside the root and stand for files the vault must not reach.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "vault/system_calls.hpp"
#include "vault/vault_fixture.hpp"

namespace corvane {
namespace {

using Paths = std::vector<std::string>;

Paths paths_of(const std::vector<FileEntry>& entries) {
  Paths paths;
  for (const auto& entry : entries) paths.push_back(entry.path);
  return paths;
}

// The refusal carries the whole path that was asked for, such as .git/config, and not just the
// hidden folder.
VaultError hidden(std::string_view path) {
  return VaultError(VaultErrorCode::permission,
                    "Hidden top-level folders (other than .corvane) are never read or changed by Corvane", path);
}

using ListingTest = testing::VaultFixture;

TEST_F(ListingTest, RootListingEntersOnlyTheReservedFolderAmongHiddenOnes) {
  // Expected below: .git and node_modules are listed but not entered, while .corvane is entered.
  // The rule looks at the top level alone, so sub/.hidden is entered too. The .corvane-tmp- files
  // are left out at both depths.
  write(".git/config", "[core]");
  write(".corvane/trash/x.md", "x");
  write("node_modules/a.js", "js");
  write("sub/.hidden/b.md", "b");
  write(".corvane-tmp-123-456-7", "partial");
  write("sub/.corvane-tmp-9-9-9", "partial");
  const auto entries = list_dir(root(), "", true);
  ASSERT_TRUE(entries.has_value()) << entries.error().diagnostic_text();
  EXPECT_EQ(paths_of(*entries), (Paths{".corvane", ".corvane/trash", ".corvane/trash/x.md", ".git", "node_modules",
                                       "sub", "sub/.hidden", "sub/.hidden/b.md"}));
}

TEST_F(ListingTest, LinksAndUnusableNamesAreNeverListedAndOrderIsByUtf8Bytes) {
  // The order compares whole paths byte by byte: Z (0x5A) comes before a (0x61), and é starts with
  // 0xC3 and comes last. Space (0x20) and hyphen (0x2D) sort before the slash (0x2F), so "a b.md"
  // and "a-b.md" fall between the folder a and its child a/b.md. Sorting each folder separately
  // would not give this order.
  for (const auto name : {"b.md", "a-b.md", "a/b.md", "Z.md", "é.md", "a b.md"}) write(name, "x");
  write("../outside/secret.md", "secret");
  link("file-link.md", "b.md");
  link("folder-link", "a");
  link("outside-link", outside());
  link("dangling", "nowhere");
  write("bad:name.md", "x");  // a name other platforms cannot hold
  // Windows drops a trailing dot and reserves the name con even with an extension, so neither this
  // name nor the next could exist there unchanged.
  write("trailing.", "x");
  write("con.md", "x");
  write("not-utf8-\xff.md", "x");
  const auto entries = list_dir(root(), "", true);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(paths_of(*entries), (Paths{"Z.md", "a", "a b.md", "a-b.md", "a/b.md", "b.md", "é.md"}));
}

TEST_F(ListingTest, EntriesCarryKindSizeAndTimes) {
  write("notes/a.md", "hello");
  const auto entries = list_dir(root(), "", false).value();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, EntryKind::dir);
  // A folder answers size 0 whatever the file system reports for it.
  EXPECT_EQ(entries[0].size, 0u);
  const auto nested = list_dir(root(), "notes", false).value();
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].path, "notes/a.md");
  EXPECT_EQ(nested[0].kind, EntryKind::file);
  EXPECT_EQ(nested[0].size, 5u);
  // The outer value() unwraps the expected result and the inner one the optional entry. Comparing
  // whole entries makes listing and stat agree on the times as well.
  EXPECT_EQ(nested[0], stat_entry(root(), "notes/a.md").value().value());
  // The first 43 characters end just after the size, which cuts off whatever follows and differs
  // from run to run, such as the times.
  EXPECT_EQ(to_json(nested[0]).dump().substr(0, 43), R"({"path":"notes/a.md","kind":"file","size":5)");
}

TEST_F(ListingTest, NonRootListingsEnterEveryFolder) {
  write("sub/.hidden/b.md", "b");
  write("sub/node_modules/c.js", "c");
  write("sub/deep/d.md", "d");
  // The hidden-folder rule belongs to the root listing. When a folder is named directly, .hidden
  // and node_modules below it are treated like other folders.
  EXPECT_EQ(paths_of(list_dir(root(), "sub", false).value()), (Paths{"sub/.hidden", "sub/deep", "sub/node_modules"}));
  EXPECT_EQ(paths_of(list_dir(root(), "sub", true).value()),
            (Paths{"sub/.hidden", "sub/.hidden/b.md", "sub/deep", "sub/deep/d.md", "sub/node_modules",
                   "sub/node_modules/c.js"}));
  // A folder reached through a link inside the vault lists under the name asked for.
  link("alias", "sub/deep");
  EXPECT_EQ(paths_of(list_dir(root(), "alias", false).value()), (Paths{"alias/d.md"}));
}

TEST_F(ListingTest, AWideAndDeepTreeIsListedWholeOnce) {
  // Folders of one depth are listed side by side: every entry still comes once, in order.
  Paths expected;
  for (int folder = 0; folder < 40; ++folder) {
    const std::string name = "f" + std::to_string(folder);
    // Four files create two folders, so with the folder itself each name yields seven entries, 280
    // in all.
    for (const std::string file : {"/a.md", "/b.md", "/sub/c.md", "/sub/deeper/d.md"}) write(name + file, "x");
    // The link points back to its own ancestor. Following it would list the same tree again and
    // again, and since it is missing from the expected paths, merely listing it fails too.
    link(name + "/sub/up", at(name));
    for (const std::string path : {"", "/a.md", "/b.md", "/sub", "/sub/c.md", "/sub/deeper", "/sub/deeper/d.md"}) {
      expected.push_back(name + path);
    }
  }
  // std::string compares bytes as unsigned values, which matches the listing's order. For example,
  // f1/a.md comes before f10, because the slash (0x2F) is below the digit 0 (0x30).
  std::sort(expected.begin(), expected.end());
  const auto entries = list_dir(root(), "", true);
  ASSERT_TRUE(entries.has_value()) << entries.error().diagnostic_text();
  EXPECT_EQ(paths_of(*entries), expected);
}

TEST_F(ListingTest, RefusedListings) {
  write(".git/config", "x");
  write("file.md", "x");
  EXPECT_EQ(list_dir(root(), ".git", true).error(), hidden(".git"));
  EXPECT_EQ(list_dir(root(), "missing", true).error(),
            VaultError(VaultErrorCode::not_found, "No such directory", "missing"));
  EXPECT_EQ(list_dir(root(), "file.md", true).error(),
            VaultError(VaultErrorCode::not_a_dir, "Not a directory", "file.md"));
  EXPECT_EQ(list_dir(root(), "../outside", true).error().code, VaultErrorCode::outside_vault);
}

using StatTest = testing::VaultFixture;

TEST_F(StatTest, AnswersEntriesOrNothing) {
  write(".git/config", "[core]");
  write("a.md", "abc");
  link("dangling", "nowhere");
  // Stat answers for a path inside a hidden folder, although listing or reading the same path is
  // refused.
  const auto config = stat_entry(root(), ".git/config").value();
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->size, 6u);
  const auto root_entry = stat_entry(root(), "").value().value();
  EXPECT_EQ(root_entry.path, "");
  EXPECT_EQ(root_entry.kind, EntryKind::dir);
  EXPECT_EQ(root_entry.size, 0u);
  // Nothing at the path is an answer and not an error: the expected holds a value, and that value
  // is an empty optional. This also covers a path that runs through a file (a.md/b) and a link
  // whose target is gone.
  for (const auto missing : {"missing.md", "a.md/b", "dangling", "missing/deeper.md"}) {
    const auto entry = stat_entry(root(), missing);
    ASSERT_TRUE(entry.has_value()) << missing;
    EXPECT_FALSE(entry->has_value()) << missing;
  }
  // One step down and two up ends above the root, so this is an error even though nothing called x
  // exists.
  EXPECT_EQ(stat_entry(root(), "a/../../x").error().code, VaultErrorCode::outside_vault);
}

// Appends to the file on the first read, as another program might while a read runs.
class GrowingRead : public SystemCalls {
 public:
  explicit GrowingRead(std::filesystem::path file) : file_(std::move(file)) {}
  // The append happens before the first read is passed on, so a size taken earlier is already out
  // of date: a 10-byte file has 14 bytes by the time it is read.
  std::expected<std::size_t, int> read_some(int fd, char* data, std::size_t size) override {
    if (!grown_) {
      grown_ = true;
      // A second descriptor leaves the read position of fd alone.
      const int append = ::open(file_.c_str(), O_WRONLY | O_APPEND);
      EXPECT_EQ(::write(append, "more", 4), 4);
      ::close(append);
    }
    return SystemCalls::read_some(fd, data, size);
  }

 private:
  std::filesystem::path file_;
  // Keeps the growth to one append. Growing on each call would move the end of the file away from
  // a reader that reads until the end.
  bool grown_ = false;
};

using ReadTest = testing::VaultFixture;

TEST_F(ReadTest, ReadsWithinTheLimitAndRefusesBeyondIt) {
  write("ten.md", "0123456789");
  // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9. The message shows
  // whole megabytes, so a limit of 9 bytes reads as 0 MB.
  EXPECT_EQ(read_file_limited(root(), "ten.md", 10).value(), "0123456789");
  EXPECT_EQ(read_file_limited(root(), "ten.md", 9).error(),
            VaultError(VaultErrorCode::unsupported, "File is larger than the 0 MB read limit", "ten.md"));
  // Sparse files cost no disk space; the size check comes before any byte is read.
  write("huge.bin", "");
  ASSERT_EQ(::truncate(at("huge.bin").c_str(), static_cast<off_t>(kMaxVaultFileBytes) + 1), 0);
  EXPECT_EQ(read_file_limited(root(), "huge.bin", kMaxVaultFileBytes).error().message,
            "File is larger than the 512 MB read limit");
  write("text.md", "");
  ASSERT_EQ(::truncate(at("text.md").c_str(), static_cast<off_t>(kMaxVaultTextBytes)), 0);
  // Extending a file with truncate fills it with zero bytes, which are valid UTF-8, so a file of
  // exactly the limit passes the text check as well.
  EXPECT_EQ(read_text_file(root(), "text.md").value().size(), kMaxVaultTextBytes);
  ASSERT_EQ(::truncate(at("text.md").c_str(), static_cast<off_t>(kMaxVaultTextBytes) + 1), 0);
  EXPECT_EQ(read_text_file(root(), "text.md").error().message, "File is larger than the 64 MB read limit");
}

TEST_F(ReadTest, AFileThatGrowsDuringTheReadIsRefused) {
  write("growing.md", "0123456789");
  GrowingRead calls(at("growing.md"));
  // Declared after calls, so it is destroyed first and calls outlives its installation.
  ScopedSystemCalls installed(calls);
  // The size check passes with 10 bytes against a limit of 10. The refusal must therefore come
  // from counting what was read, and its message differs from the one for a file that was too
  // large from the start.
  EXPECT_EQ(read_file_limited(root(), "growing.md", 10).error(),
            VaultError(VaultErrorCode::unsupported, "File grew beyond the read limit", "growing.md"));
}

TEST_F(ReadTest, AFileThatGrowsWithinTheLimitDuringTheReadIsReadWhole) {
  // Larger than the buffer sized from the file's size before the read, so the buffer must grow.
  const std::string start(3 * 1024 * 1024 + 5, 'a');
  write("growing.md", start);
  GrowingRead calls(at("growing.md"));
  ScopedSystemCalls installed(calls);
  EXPECT_EQ(read_file_limited(root(), "growing.md", kMaxVaultFileBytes).value(), start + "more");
}

TEST_F(ReadTest, TextReadsDropOneByteOrderMarkAndRequireUtf8) {
  write("bom.md", "\xEF\xBB\xBFhello\r\n");
  write("two-boms.md", "\xEF\xBB\xBF\xEF\xBB\xBFhi");
  write("latin1.md", "caf\xE9");
  EXPECT_EQ(read_text_file(root(), "bom.md").value(), "hello\r\n");
  // Just the first mark is dropped. The second belongs to the text and stays, as do the line
  // endings in the case above.
  EXPECT_EQ(read_text_file(root(), "two-boms.md").value(), "\xEF\xBB\xBFhi");
  EXPECT_EQ(read_text_file(root(), "latin1.md").error(),
            VaultError(VaultErrorCode::unsupported, "The file is not valid UTF-8 text", "latin1.md"));
  // The UTF-8 rule belongs to read_text_file. The limited read hands back the same bytes
  // unchanged.
  EXPECT_EQ(read_file_limited(root(), "latin1.md", kMaxVaultFileBytes).value(), "caf\xE9");
}

TEST_F(ReadTest, RefusedReads) {
  write(".git/config", "x");
  mkdir("folder");
  // Opening a pipe that has no writer normally blocks, so a read that opened it in the ordinary
  // way would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  EXPECT_EQ(read_file_limited(root(), "", 10).error(), VaultError(VaultErrorCode::not_a_file, "Is a directory", ""));
  EXPECT_EQ(read_text_file(root(), "folder").error(),
            VaultError(VaultErrorCode::not_a_file, "Is a directory", "folder"));
  EXPECT_EQ(read_text_file(root(), "missing.md").error(),
            VaultError(VaultErrorCode::not_found, "No such file", "missing.md"));
  EXPECT_EQ(read_text_file(root(), ".git/config").error(), hidden(".git/config"));
  // A named pipe answers at once instead of holding a worker forever.
  EXPECT_EQ(read_text_file(root(), "pipe").error(),
            VaultError(VaultErrorCode::unsupported, "Only regular files can be read", "pipe"));
}

using MakeDirTest = testing::VaultFixture;

TEST_F(MakeDirTest, CreatesFoldersAndRefusesFilesInTheWay) {
  write("file.md", "x");
  ASSERT_TRUE(make_dir(root(), "a/b/c").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(at("a/b/c")));
  // A folder that already exists counts as success, and what it holds is left alone.
  EXPECT_TRUE(make_dir(root(), "a/b").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(at("a/b/c")));
  EXPECT_EQ(make_dir(root(), "file.md").error(),
            VaultError(VaultErrorCode::exists, "A file already exists at this path", "file.md"));
  EXPECT_EQ(make_dir(root(), ".git/hooks").error(), hidden(".git/hooks"));
  // The refusal must come before any parent is created, or an empty .git would be left behind.
  EXPECT_FALSE(exists(".git"));
}

using RenameTest = testing::VaultFixture;

TEST_F(RenameTest, MovesFilesFoldersAndLinksCreatingParents) {
  write("a.md", "A");
  write("folder/inner.md", "I");
  link("shortcut", "folder");
  ASSERT_TRUE(rename_entry(root(), "a.md", "new/deeper/name.md").has_value());
  EXPECT_FALSE(exists("a.md"));
  EXPECT_EQ(read("new/deeper/name.md"), "A");
  ASSERT_TRUE(rename_entry(root(), "folder", "moved").has_value());
  EXPECT_EQ(read("moved/inner.md"), "I");
  // A link moves as itself, whatever it points to (here: nothing any more).
  ASSERT_TRUE(rename_entry(root(), "shortcut", "renamed-shortcut").has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(at("renamed-shortcut")));
  // The stored target is still the old name, so the move did not rewrite the link.
  EXPECT_EQ(std::filesystem::read_symlink(at("renamed-shortcut")), "folder");
  // Letter case alone makes a different name on this file system.
  ASSERT_TRUE(rename_entry(root(), "moved", "Moved").has_value());
  EXPECT_EQ(read("Moved/inner.md"), "I");
}

TEST_F(RenameTest, NeverReplacesAnotherEntry) {
  write("real.md", "the note");
  link("link.md", "real.md");
  write("other.md", "other");
  write("Same.md", "one");
  // Both names now share one inode. A check that took equal inodes for a mere change of letter
  // case would let the rename through, and POSIX rename reports success without doing anything
  // when both names are links to one file. The line also needs a case-sensitive file system, since
  // elsewhere the second name would already exist.
  ASSERT_EQ(::link(at("Same.md").c_str(), at("same.md").c_str()), 0);
  const VaultError exists_error(VaultErrorCode::exists, "The destination already exists", "real.md");
  // The link and its note canonicalise to one path, yet they are two entries:
  // replacing the note by the link would lose it.
  EXPECT_EQ(rename_entry(root(), "link.md", "real.md").error(), exists_error);
  EXPECT_EQ(rename_entry(root(), "other.md", "real.md").error(), exists_error);
  // Renaming an entry to its own name is refused like any other taken destination, not treated as
  // a successful no-op.
  EXPECT_EQ(rename_entry(root(), "real.md", "real.md").error(), exists_error);
  // Two hard links whose names differ only in case are still two names here.
  EXPECT_EQ(rename_entry(root(), "Same.md", "same.md").error(),
            VaultError(VaultErrorCode::exists, "The destination already exists", "same.md"));
  EXPECT_EQ(read("real.md"), "the note");
  EXPECT_TRUE(std::filesystem::is_symlink(at("link.md")));
  EXPECT_EQ(read("other.md"), "other");
  EXPECT_TRUE(exists("Same.md"));
  EXPECT_TRUE(exists("same.md"));
}

// Another program creates the destination between the check and the move.
class DestinationAppears : public SystemCalls {
 public:
  // O_EXCL makes sure that the file is new at this moment, after any earlier look at the
  // destination. From here on, just the move itself can notice it.
  int rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_EQ(::write(fd, "theirs", 6), 6);
    ::close(fd);
    return SystemCalls::rename_noreplace(from, to);
  }
};

TEST_F(RenameTest, ADestinationAppearingAtTheLastMomentIsNotReplaced) {
  write("mine.md", "mine");
  DestinationAppears calls;
  ScopedSystemCalls installed(calls);
  // The text is "Already exists", the message for EEXIST, and not "The destination already exists"
  // from the check made beforehand. That shows the move itself refused.
  EXPECT_EQ(rename_entry(root(), "mine.md", "target.md").error(),
            VaultError(VaultErrorCode::exists, "Already exists", "target.md"));
  EXPECT_EQ(read("mine.md"), "mine");
  EXPECT_EQ(read("target.md"), "theirs");
}

TEST_F(RenameTest, RefusedRenames) {
  write("a/x.md", "x");
  write(".git/config", "x");
  struct Case {
    std::string_view from;
    std::string_view to;
    VaultError error;
  };
  // The error names the path at fault: the source for missing.md and the destination for a/b. Rows
  // with a hidden folder on either side are refused, so files can be moved neither out of .git nor
  // into it.
  const Case cases[] = {
      {"", "b", VaultError(VaultErrorCode::invalid_path, "Cannot rename the vault root", "")},
      {"a", "", VaultError(VaultErrorCode::invalid_path, "Cannot rename the vault root", "")},
      {".corvane", "c", VaultError(VaultErrorCode::invalid_path, "The .corvane directory is reserved", ".corvane")},
      {"a", ".corvane", VaultError(VaultErrorCode::invalid_path, "The .corvane directory is reserved", ".corvane")},
      {"missing.md", "b.md", VaultError(VaultErrorCode::not_found, "No such file or directory", "missing.md")},
      {"a", "a/b", VaultError(VaultErrorCode::invalid_path, "Cannot move a directory into itself", "a/b")},
      {".git/config", "config", hidden(".git/config")},
      {"a/x.md", ".git/x.md", hidden(".git/x.md")},
      {"a/x.md", "../outside/x.md",
       VaultError(VaultErrorCode::outside_vault, "Path escapes the vault", "../outside/x.md")},
  };
  for (const auto& c : cases) {
    const auto result = rename_entry(root(), c.from, c.to);
    ASSERT_FALSE(result.has_value()) << c.from << " -> " << c.to;
    EXPECT_EQ(result.error(), c.error) << c.from << " -> " << c.to;
  }
  // The sources must still be in place after all the refusals.
  EXPECT_EQ(read("a/x.md"), "x");
  EXPECT_EQ(read(".git/config"), "x");
}

using DeleteTest = testing::VaultFixture;

TEST_F(DeleteTest, DeletesOnlyInsideTheReservedFolder) {
  write("notes/a.md", "a");
  write(".corvane/trash/t1/x.md", "x");
  write(".corvane/single.json", "{}");
  const VaultError only_inside_corvane(VaultErrorCode::permission,
                                       "Permanent deletion is only allowed inside .corvane/", ".corvane");
  // The reserved folder itself cannot be deleted, even with the recursive flag. Deletion starts
  // one level below it.
  EXPECT_EQ(delete_permanently(root(), ".corvane", true).error(), only_inside_corvane);
  EXPECT_EQ(delete_permanently(root(), "notes/a.md", false).error().message,
            "Permanent deletion is only allowed inside .corvane/");
  EXPECT_EQ(delete_permanently(root(), "", true).error(),
            VaultError(VaultErrorCode::invalid_path, "Cannot remove the vault root", ""));
  EXPECT_EQ(delete_permanently(root(), ".corvane/missing", false).error().code, VaultErrorCode::not_found);
  // Without the recursive flag a folder that holds something is refused and kept. The same folder
  // is deleted further down with the flag set.
  EXPECT_EQ(delete_permanently(root(), ".corvane/trash", false).error(),
            VaultError(VaultErrorCode::io, "The directory is not empty", ".corvane/trash"));
  ASSERT_TRUE(delete_permanently(root(), ".corvane/single.json", false).has_value());
  ASSERT_TRUE(delete_permanently(root(), ".corvane/trash", true).has_value());
  EXPECT_FALSE(exists(".corvane/trash"));
  EXPECT_FALSE(exists(".corvane/single.json"));
  EXPECT_TRUE(exists(".corvane"));
  EXPECT_EQ(read("notes/a.md"), "a");
}

TEST_F(DeleteTest, LinksAreRemovedNeverFollowed) {
  write("notes/a.md", "a");
  write("../outside/keep.md", "keep");
  link(".corvane/to-notes", "../notes");
  link(".corvane/old/to-outside", outside());
  link(".corvane/old/deeper/to-notes-file", root() / "notes/a.md");
  write(".corvane/old/deeper/x.md", "x");
  // The flag is false and notes is not empty, yet this succeeds, because the link itself is
  // removed and its target is never opened as a folder.
  ASSERT_TRUE(delete_permanently(root(), ".corvane/to-notes", false).has_value());
  // The recursive walk meets a link to a folder and, one level deeper, a link to a file. Both must
  // be unlinked like plain entries, or the files checked below would be lost.
  ASSERT_TRUE(delete_permanently(root(), ".corvane/old", true).has_value());
  EXPECT_FALSE(exists(".corvane/to-notes"));
  EXPECT_FALSE(exists(".corvane/old"));
  EXPECT_EQ(read("notes/a.md"), "a");
  EXPECT_EQ(temp_.read("outside/keep.md"), "keep");
}

TEST_F(DeleteTest, RefusesToDeleteThroughLinksLeadingOutOfTheReservedFolder) {
  write("notes/a.md", "a");
  mkdir(".corvane");
  link(".corvane/alias", "../notes");
  // The path begins with .corvane as text but resolves to notes/a.md, so a check of the prefix
  // alone would delete a note. A link as the last part is removed itself, while a link in the
  // middle is judged by where it leads.
  const auto through = delete_permanently(root(), ".corvane/alias/a.md", false);
  EXPECT_EQ(through.error(), VaultError(VaultErrorCode::permission,
                                        "Permanent deletion is only allowed inside .corvane/", ".corvane/alias/a.md"));
  EXPECT_EQ(read("notes/a.md"), "a");
}

TEST_F(DeleteTest, RefusesAReservedFolderThatIsALink) {
  write("elsewhere/x.md", "x");
  link(".corvane", "elsewhere");
  // Here the reserved folder and the file both resolve into elsewhere, so comparing resolved paths
  // would find the file inside. That is why the folder itself must be checked for being a link.
  EXPECT_EQ(delete_permanently(root(), ".corvane/x.md", false).error(),
            VaultError(VaultErrorCode::permission, ".corvane is not a regular folder; refusing to delete through it",
                       ".corvane/x.md"));
  EXPECT_EQ(read("elsewhere/x.md"), "x");
}

using WriteFileTest = testing::VaultFixture;

TEST_F(WriteFileTest, WritesAndAnswersTheEntryAsGiven) {
  mkdir("notes");
  link("alias", "notes");
  const auto entry = write_file(root(), "alias/new.md", "hello", Expect::absent());
  ASSERT_TRUE(entry.has_value()) << entry.error().diagnostic_text();
  // The entry keeps the path as the caller wrote it, though the bytes land in notes/new.md.
  EXPECT_EQ(entry->path, "alias/new.md");
  EXPECT_EQ(entry->size, 5u);
  EXPECT_EQ(read("notes/new.md"), "hello");
  auto fresh = stat_entry(root(), "notes/new.md").value().value();
  // Write and stat must report the same milliseconds, because the next write is accepted on the
  // strength of this value.
  EXPECT_EQ(entry->mtime_ms, fresh.mtime_ms);
  // The answered time is the one a later expectation must carry.
  EXPECT_TRUE(write_file(root(), "notes/new.md", "again", Expect::mtime(entry->mtime_ms)).has_value());
}

TEST_F(WriteFileTest, RefusedWrites) {
  mkdir("folder");
  link("folder-link", "folder");
  EXPECT_EQ(write_file(root(), "", "x", Expect::any()).error(),
            VaultError(VaultErrorCode::invalid_path, "Cannot write to the vault root", ""));
  EXPECT_EQ(write_file(root(), ".git/config", "x", Expect::any()).error(), hidden(".git/config"));
  EXPECT_EQ(write_file(root(), "folder", "x", Expect::any()).error(),
            VaultError(VaultErrorCode::not_a_file, "Is a directory", "folder"));
  // The link is followed to find out that it leads to a folder, but the error names the link.
  EXPECT_EQ(write_file(root(), "folder-link", "x", Expect::any()).error(),
            VaultError(VaultErrorCode::not_a_file, "Is a directory", "folder-link"));
  EXPECT_FALSE(exists(".git"));
}

TEST(CanonicalVaultDirTest, CanonicalisesFoldersAndRefusesFiles) {
  testing::TempDir temp;
  temp.write("real/file.md", "x");
  std::filesystem::create_directory_symlink(temp / "real", temp / "alias");
  // The temporary folder may itself be reached through a link, so the expected path is made
  // canonical too.
  const auto real = std::filesystem::canonical(temp / "real");
  EXPECT_EQ(canonical_vault_dir(temp / "alias").value(), real);
  EXPECT_EQ(canonical_vault_dir(temp / "real/../real").value(), real);
  const auto file = (temp / "real/file.md").string();
  // No vault exists yet at this point, so the error carries the full path that was passed in and
  // not one relative to a root.
  EXPECT_EQ(canonical_vault_dir(file).error(),
            VaultError(VaultErrorCode::not_a_dir, "The vault path is not a directory", file));
  EXPECT_EQ(canonical_vault_dir(temp / "missing").error().code, VaultErrorCode::not_found);
}

}  // namespace
}  // namespace corvane
