/*
 * Checks the rules for vault paths that can be decided from text alone; no test here creates a
 * file, so roots such as /x/Vault are just strings. Untrusted relative paths go through
 * validate_relative_path, which yields segments or a VaultError, while validate_segment applies
 * the segment rules to one name and reports whatever path the caller hands it. Further tests cover
 * reserved, skipped and hidden names, then the removal of a root prefix from a full path. The last
 * one pins unicode_lower, whose full lower-casing rules the case-insensitive prefix tests also
 * expect. Error texts are compared literally, so rewording a message breaks these tests.
 */
#include <string>

#include <gtest/gtest.h>

#include "vault/paths.hpp"
#include "vault/unicode_case.hpp"

namespace corvane {
namespace {

// Shared by the rows for both printable and control characters: "a<b", a tab and byte 0x7F are all
// expected to give this one text.
constexpr std::string_view kForbidden =
    "Path segment contains a character that is not allowed (< > : \" | ? * or a control character)";
constexpr std::string_view kTrailing = "Path segments must not end with a dot or a space";

// One refused input with the exact error expected. The path is an owned string because one row
// builds its 256-byte segment at run time; the message is only a view, which is enough for
// literals and the constants above.
struct RefusedPath {
  std::string path;
  VaultErrorCode code;
  std::string_view message;
};

// An empty path is valid and stands for no segments at all, which is different from an empty
// segment inside a path.
TEST(ValidateRelativePathTest, AcceptedPathsAnswerTheirSegments) {
  EXPECT_EQ(validate_relative_path("").value(), std::vector<std::string>{});
  EXPECT_EQ(validate_relative_path("a.md").value(), std::vector<std::string>{"a.md"});
  EXPECT_EQ(validate_relative_path("notes/sub dir/é.md").value(),
            (std::vector<std::string>{"notes", "sub dir", "é.md"}));
  // Near misses that must stay legal: com10 has two digits, lpt has none, and console merely
  // begins with a device name. Dots are fine at the start or in the middle of a name. The last two
  // show that the 255-byte limit counts per segment, since "x/" plus 255 letters is 257 bytes long
  // and still passes.
  for (const std::string& path :
       std::vector<std::string>{"com10.md", "con-notes.md", "lpt.md", "console", "conin", ".corvane/x", "a..b", "1a",
                                std::string(255, 'a'), "x/" + std::string(255, 'b')}) {
    EXPECT_TRUE(validate_relative_path(path).has_value()) << path;
  }
}

TEST(ValidateRelativePathTest, RefusedPathsGetTheirCodeTextAndPath) {
  // Several rows break more than one rule and so fix which one wins. "a\..\b" contains backslashes
  // yet must be reported as an escape, and "\\server\share" as UNC, so both checks have to come
  // before the plain backslash refusal. "..." is no escape, just a name ending in a dot. "1:" is
  // no drive letter, so its colon falls under the forbidden characters.
  const RefusedPath cases[] = {
      {"..", VaultErrorCode::outside_vault, "Path escapes the vault"},
      {"a/../b", VaultErrorCode::outside_vault, "Path escapes the vault"},
      {"a\\..\\b", VaultErrorCode::outside_vault, "Path escapes the vault"},
      {"..\\a", VaultErrorCode::outside_vault, "Path escapes the vault"},
      {"...", VaultErrorCode::invalid_path, kTrailing},
      {"//server/share", VaultErrorCode::outside_vault, "UNC paths are not allowed"},
      {"\\\\server\\share", VaultErrorCode::outside_vault, "UNC paths are not allowed"},
      {"\\a", VaultErrorCode::invalid_path, "Backslashes are not allowed; use '/'"},
      {"a\\b", VaultErrorCode::invalid_path, "Backslashes are not allowed; use '/'"},
      {"/etc/passwd", VaultErrorCode::invalid_path, "Absolute paths are not allowed"},
      {"C:", VaultErrorCode::invalid_path, "Drive-letter paths are not allowed"},
      {"c:/x.md", VaultErrorCode::invalid_path, "Drive-letter paths are not allowed"},
      {"1:", VaultErrorCode::invalid_path, kForbidden},
      {"a//b", VaultErrorCode::invalid_path, "Empty path segment"},
      {"a/", VaultErrorCode::invalid_path, "Empty path segment"},
      {"./a", VaultErrorCode::invalid_path, "'.' segments are not allowed"},
      {"a/" + std::string(256, 'x'), VaultErrorCode::invalid_path, "Path segment is too long"},
      {"con.md", VaultErrorCode::invalid_path, "Reserved device name"},
      {"a/NUL", VaultErrorCode::invalid_path, "Reserved device name"},
      {"Com1.txt", VaultErrorCode::invalid_path, "Reserved device name"},
      {"prn .md", VaultErrorCode::invalid_path, "Reserved device name"},
      {"COM\u00B2", VaultErrorCode::invalid_path, "Reserved device name"},
      {"lpt9.log", VaultErrorCode::invalid_path, "Reserved device name"},
      {"conout$", VaultErrorCode::invalid_path, "Reserved device name"},
      {"a ", VaultErrorCode::invalid_path, kTrailing},
      {"notes./a", VaultErrorCode::invalid_path, kTrailing},
      {"a<b", VaultErrorCode::invalid_path, kForbidden},
      {"a|b", VaultErrorCode::invalid_path, kForbidden},
      {"a\tb", VaultErrorCode::invalid_path, kForbidden},
      {"a\x7f", VaultErrorCode::invalid_path, kForbidden},
      {"what?.md", VaultErrorCode::invalid_path, kForbidden},
      {"say \"hi\".md", VaultErrorCode::invalid_path, kForbidden},
  };
  for (const auto& c : cases) {
    const auto result = validate_relative_path(c.path);
    // An assertion that ends the test, because error() on the next line may only be asked of a
    // result that holds no value.
    ASSERT_FALSE(result.has_value()) << c.path;
    // Compares code, message and path together, so each refusal must also echo the input
    // unchanged, backslashes included.
    EXPECT_EQ(result.error(), VaultError(c.code, std::string(c.message), c.path)) << c.path;
  }
}

TEST(ValidateRelativePathTest, LengthNulAndEncodingFaultsNeverEchoThePath) {
  // Builds a path of exactly 4096 bytes out of legal segments, so that only the total length is
  // tested. Each round adds 101 bytes; 40 rounds give 4040, a further one would reach 4141, and
  // the line after the loop fills the remaining 56 bytes with b.
  std::string at_limit;
  while (at_limit.size() + 101 <= 4096) at_limit += std::string(100, 'a') + "/";
  at_limit += std::string(4096 - at_limit.size(), 'b');
  ASSERT_EQ(at_limit.size(), 4096u);
  EXPECT_TRUE(validate_relative_path(at_limit).has_value());
  // One byte past the limit is refused, and the error carries an empty path instead of the
  // overlong input.
  EXPECT_EQ(validate_relative_path(at_limit + "b").error(),
            VaultError(VaultErrorCode::invalid_path, "Path is too long", ""));
  // The explicit length of 3 keeps the NUL in the string; without it the constructor would stop at
  // "a" and the path would be valid.
  EXPECT_EQ(validate_relative_path(std::string("a\0b", 3)).error(),
            VaultError(VaultErrorCode::invalid_path, "Path contains NUL", ""));
  // Bytes that are not UTF-8 could not be sent back in a JSON record.
  EXPECT_EQ(validate_relative_path("a\xff.md").error(),
            VaultError(VaultErrorCode::invalid_path, "Path is not valid UTF-8", ""));
  EXPECT_EQ(validate_relative_path("\xC0\xAF").error().message, "Path is not valid UTF-8");  // overlong "/"
}

// The second argument is used just for the error, so a caller can check one name and still report
// the whole path it came from.
TEST(ValidateSegmentTest, ReportsTheGivenPath) {
  EXPECT_TRUE(validate_segment("ok.md", "x/ok.md").has_value());
  EXPECT_EQ(validate_segment("", "x//y").error(),
            VaultError(VaultErrorCode::invalid_path, "Empty path segment", "x//y"));
  EXPECT_EQ(validate_segment("..", "r").error(),
            VaultError(VaultErrorCode::outside_vault, "Path escapes the vault", "r"));
  EXPECT_EQ(validate_segment(std::string(255, 'a'), "r").has_value(), true);
  EXPECT_EQ(validate_segment(std::string(256, 'a'), "r").error().message, "Path segment is too long");
  // Length counts bytes: 128 two-byte letters are 256 bytes.
  std::string wide;
  for (int i = 0; i < 128; ++i) wide += "é";
  EXPECT_EQ(validate_segment(wide, "r").error().message, "Path segment is too long");
}

TEST(NameRulesTest, ReservedSkippedAndExcludedNames) {
  // The device name is what stands before the first dot, in any letter case and with trailing
  // spaces dropped: "con .md" gives con and "nul.tar.gz" gives nul. A superscript two counts as a
  // port digit here, while the superscript four in the next list does not.
  for (const auto name : {"CON", "con.txt", "COM1", "lpt9.log", "con .md", "com\u00B2", "Aux", "nul.tar.gz"}) {
    EXPECT_TRUE(is_reserved_device_name(name)) << name;
  }
  for (const auto name : {"com10", "lpt", "console", "conin", "com", "xcon", "com\u2074"}) {
    EXPECT_FALSE(is_reserved_device_name(name)) << name;
  }
  EXPECT_FALSE(is_skipped_name(""));
  EXPECT_TRUE(is_skipped_name(".git"));
  EXPECT_TRUE(is_skipped_name("Node_Modules"));
  EXPECT_FALSE(is_skipped_name("node_modules2"));
  // Only the exact spelling .corvane is exempt. A variant such as .Corvane is excluded, like other
  // hidden names at the top level.
  EXPECT_FALSE(is_excluded_top_level(".corvane"));
  EXPECT_TRUE(is_excluded_top_level(".Corvane"));
  EXPECT_TRUE(is_excluded_top_level("NODE_MODULES"));
  EXPECT_FALSE(is_excluded_top_level("notes"));
}

TEST(NameRulesTest, LexicalHiddenTopLevelCheck) {
  for (const auto path : {".git/config", ".trash", "NODE_MODULES/x", ".Corvane/a"}) {
    const auto result = check_hidden_top_level(path);
    ASSERT_FALSE(result.has_value()) << path;
    EXPECT_EQ(result.error(),
              VaultError(VaultErrorCode::permission,
                         "Hidden top-level folders (other than .corvane) are never read or changed by Corvane", path));
  }
  // Only the first segment is judged, so .git or node_modules deeper in the tree passes, and so
  // does the empty path of the vault root.
  for (const auto path : {"", ".corvane/trash", "a/.git/x", "a/node_modules/b"}) {
    EXPECT_TRUE(check_hidden_top_level(path).has_value()) << path;
  }
}

TEST(StripRootPrefixTest, ComparesWholeComponentsByteForByteOnThisPlatform) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(strip_root_prefix("/x/Vault/a/b.md", "/x/Vault"), Parts({"a", "b.md"}));
  // The root itself gives an empty list, which callers must keep apart from nullopt, the answer
  // for a path outside.
  EXPECT_EQ(strip_root_prefix("/x/Vault", "/x/Vault"), Parts{});
  // "/x/Vault" is a prefix of this text but not of its components, so a plain string comparison
  // would wrongly accept the sibling folder.
  EXPECT_EQ(strip_root_prefix("/x/Vault2/a", "/x/Vault"), std::nullopt);
  EXPECT_EQ(strip_root_prefix("/x", "/x/Vault"), std::nullopt);
  // Linux file systems tell letter case apart: a sibling folder differing only in case is outside.
  EXPECT_EQ(strip_root_prefix("/x/vault/a", "/x/Vault"), std::nullopt);
}

TEST(StripRootPrefixTest, CaseInsensitiveVariantUsesFullUnicodeLowerCase) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(strip_root_prefix("/x/vault/Notes", "/X/VAULT", PathCase::insensitive), Parts({"Notes"}));
  // Lower-casing only ASCII letters would leave É and é different and put this path outside the
  // root.
  EXPECT_EQ(strip_root_prefix("/x/ÉTÉ/a", "/x/été", PathCase::insensitive), Parts({"a"}));
  // Capital sigma ending a word lowers to the final form.
  EXPECT_EQ(strip_root_prefix("/x/\u03A3\u039F\u03A6\u039F\u03A3/a", "/x/\u03C3\u03BF\u03C6\u03BF\u03C2",
                              PathCase::insensitive),
            Parts({"a"}));
  EXPECT_EQ(strip_root_prefix("/x/Vault2/a", "/x/vault", PathCase::insensitive), std::nullopt);
}

TEST(UnicodeLowerTest, FullLowerCaseVectors) {
  EXPECT_EQ(unicode_lower("ABC xyz"), "abc xyz");
  EXPECT_EQ(unicode_lower("ÀÉÎÕÜ"), "àéîõü");
  EXPECT_EQ(unicode_lower("\u0130"), "i\u0307");  // one code point becomes two
  EXPECT_EQ(unicode_lower("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C2");
  // A lone capital sigma follows no letter, so it takes the ordinary small form and not the
  // word-final one.
  EXPECT_EQ(unicode_lower("Σ"), "σ");
  EXPECT_EQ(unicode_lower("ДОМ"), "дом");
  EXPECT_EQ(unicode_lower("\u212A"), "k");  // Kelvin sign
  // A byte that is not UTF-8 becomes the replacement character, so lower-casing has an answer for
  // malformed input as well.
  EXPECT_EQ(unicode_lower("a\xff"), "a\uFFFD");
}

}  // namespace
}  // namespace corvane
