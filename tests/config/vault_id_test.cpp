/*
 * Fixes the ids derived from vault paths and the texts shown for them. Ids are compared with
 * literal values, so a change in the hashing or case folding is noticed, and Windows path rules
 * are checked on plain strings, whatever platform the tests run on.
 */
#include <gtest/gtest.h>

#include "config/vault_id.hpp"

namespace corvane {
namespace {

TEST(VaultId, FoldedIdsIgnoreLetterCaseInFullUnicode) {
  EXPECT_EQ(vault_id_for_path("C:\\Vaults\\Notes", PathCase::insensitive), "v7d1d1e4a473815dc");
  EXPECT_EQ(vault_id_for_path("c:\\vaults\\notes", PathCase::insensitive), "v7d1d1e4a473815dc");
  // Folding only ASCII letters would leave the two umlauts different and give two ids.
  EXPECT_EQ(vault_id_for_path("C:\\Vaults\\ÄRGER", PathCase::insensitive), "v0340450d68161368");
  EXPECT_EQ(vault_id_for_path("c:\\vaults\\ärger", PathCase::insensitive), "v0340450d68161368");
  EXPECT_EQ(vault_id_for_path("", PathCase::insensitive), "vcbf29ce484222325");
}

TEST(VaultId, OnThisPlatformFoldersDifferingInCaseAreTwoVaults) {
  EXPECT_EQ(vault_id_for_path(""), "vcbf29ce484222325");
  EXPECT_EQ(vault_id_for_path("c:\\vaults\\notes"), "v7d1d1e4a473815dc") << "lower-case text hashes unchanged";
  EXPECT_NE(vault_id_for_path("/home/u/Notes"), vault_id_for_path("/home/u/notes"));
  const auto id = vault_id_for_path("/home/u/Notes");
  // An id is the letter v and 16 lower-case hex digits, enough for 64 bits; the search below
  // starts at 1 to skip the v.
  EXPECT_EQ(id.size(), 17u);
  EXPECT_EQ(id[0], 'v');
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 1), std::string::npos);
}

TEST(DisplayPath, DropsTheVerbatimPrefixOnlyBeforeAPlainDrivePath) {
  struct Case {
    std::string canonical;
    std::string display;
  };
  // The prefix stays where Windows would read the short form differently: device names even with
  // an extension, a trailing dot, a colon in a name. Length counts with the prefix: 4 + 3 + 200 +
  // 1 + 52 = 260 characters are still shortened, 261 are not.
  const std::vector<Case> cases = {
      {"\\\\?\\C:\\Vaults\\Notes", "C:\\Vaults\\Notes"},
      {"\\\\?\\C:\\", "C:\\"},
      {"\\\\?\\C:\\Vaults\\con.txt\\x", "\\\\?\\C:\\Vaults\\con.txt\\x"},
      {"\\\\?\\C:\\Vaults\\LPT9", "\\\\?\\C:\\Vaults\\LPT9"},
      {"\\\\?\\C:\\Vaults\\com10", "C:\\Vaults\\com10"},
      {"\\\\?\\C:\\Vaults\\dot.", "\\\\?\\C:\\Vaults\\dot."},
      {"\\\\?\\C:\\Vaults\\a:b", "\\\\?\\C:\\Vaults\\a:b"},
      {"\\\\?\\UNC\\server\\share\\Notes", "\\\\?\\UNC\\server\\share\\Notes"},
      {"\\\\?\\C:\\" + std::string(256, 'a'), "\\\\?\\C:\\" + std::string(256, 'a')},
      {"\\\\?\\C:\\" + std::string(200, 'a') + "\\" + std::string(52, 'b'),
       "C:\\" + std::string(200, 'a') + "\\" + std::string(52, 'b')},
      {"\\\\?\\C:\\" + std::string(200, 'a') + "\\" + std::string(53, 'b'),
       "\\\\?\\C:\\" + std::string(200, 'a') + "\\" + std::string(53, 'b')},
      {"C:\\Vaults\\Notes", "C:\\Vaults\\Notes"},
  };
  for (const auto& test : cases) EXPECT_EQ(strip_verbatim_prefix(test.canonical), test.display) << test.canonical;
}

TEST(DisplayPath, LinuxPathsShowAsTheyAreWithBrokenBytesReplaced) {
  EXPECT_EQ(display_path("/home/u/Vault"), "/home/u/Vault");
  // The lone 0xff is not valid UTF-8 and becomes U+FFFD, whose three bytes are EF BF BD.
  EXPECT_EQ(display_path(std::string("/home/u/V\xff")), "/home/u/V\xEF\xBF\xBD");
  EXPECT_EQ(vault_name("/home/u/Vault", "/home/u/Vault"), "Vault");
  // The root has no last component to take a name from, so the path itself serves.
  EXPECT_EQ(vault_name("/", "/"), "/");
}

}  // namespace
}  // namespace corvane
