/*
 * Checks that a download's name is cut down to its last path segment, with a fixed fallback word,
 * and that a name already taken gets the first free number.
 */
#include <gtest/gtest.h>

#include <set>

#include "shell/download_names.hpp"

namespace corvane {
namespace {

TEST(DownloadNames, KeepsOnlyTheLastSegment) {
  EXPECT_EQ(safe_download_name("backup.zip"), "backup.zip");
  EXPECT_EQ(safe_download_name("../../etc/passwd"), "passwd");
  EXPECT_EQ(safe_download_name("a\\b\\c.md"), "c.md");
  for (const char* bad : {"", ".", "..", "dir/", "x/.."}) EXPECT_EQ(safe_download_name(bad), "download") << bad;
}

TEST(DownloadNames, NumbersTakenNamesBeforeTheExtension) {
  std::set<std::filesystem::path> taken{"/d/backup.zip", "/d/backup (1).zip", "/d/notes", "/d/.hidden"};
  const auto is_taken = [&](const std::filesystem::path& path) { return taken.contains(path); };
  EXPECT_EQ(free_download_path("/d", "fresh.zip", is_taken), "/d/fresh.zip");
  EXPECT_EQ(free_download_path("/d", "backup.zip", is_taken), "/d/backup (2).zip");
  EXPECT_EQ(free_download_path("/d", "notes", is_taken), "/d/notes (1)");
  // The leading dot starts no extension here, so the number goes after the whole name, as with
  // notes.
  EXPECT_EQ(free_download_path("/d", ".hidden", is_taken), "/d/.hidden (1)");
}

}  // namespace
}  // namespace corvane
