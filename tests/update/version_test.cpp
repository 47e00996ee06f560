/*
 * Pins down version parsing, ordering, error texts and the numeric version code through tables of
 * inputs and expected answers. Parsing alone is strict, while the comparisons first tidy their
 * input, so the same text can be refused by one function and accepted by another.
 */
#include "update/version.hpp"

#include <gtest/gtest.h>

namespace corvane::update {
namespace {

TEST(UpdateVersions, ParsesExactlyTheSemanticVersionSyntax) {
  // 18446744073709551615 is the largest 64-bit value and must still parse. Leading zeros are fine
  // after the plus sign, as in +001.
  for (std::string_view good : {"0.0.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                                "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+001",
                                "1.0.0-alpha-1", "18446744073709551615.0.0"}) {
    EXPECT_TRUE(parse_semantic_version(good)) << good;
  }
  // The next number up, 18446744073709551616, is refused and must not wrap to 0. A leading zero is
  // refused in a number of the core and in a numeric pre-release part such as -01. The last three
  // contain non-ASCII characters: a space, a digit and a direction mark.
  for (std::string_view bad : {"",
                               "1",
                               "1.2",
                               "1.2.3.4",
                               "01.2.3",
                               "1.02.3",
                               "1.2.03",
                               "v1.2.3",
                               " 1.2.3",
                               "1.2.3 ",
                               "1.2.3-",
                               "1.2.3+",
                               "1.2.3-01",
                               "1.2.3-a..b",
                               "1.2.3+a+b",
                               "1.2.3-a_b",
                               "-1.2.3",
                               "1.2.-3",
                               "18446744073709551616.0.0",
                               "1.2.3\u00a0",
                               "\u0661.2.3",
                               "1.2.3-\u202e"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(UpdateVersions, NewerIsStrictPrecedenceWithBuildAsTheLastTieBreak) {
  // Numeric parts compare as numbers, so alpha.10 beats alpha.9 and 10.0.0 beats 2.0.0. Build text
  // counts only when all else is equal. The last two rows show that outer blanks and every leading
  // "v" are dropped.
  const struct {
    std::string_view remote;
    std::string_view current;
    bool newer;
    bool differs;
  } cases[] = {
      {"1.0.0", "1.0.0-beta.2", true, true},
      {"1.0.0-rc.1", "1.0.0", false, true},
      {"0.1.9", "0.2.0", false, true},
      {"0.2.0", "0.2.0", false, false},
      {"0.3.0", "0.2.0", true, true},
      {"1.0.0+2", "1.0.0+1", true, true},
      {"1.0.0+1", "1.0.0", true, true},
      {"1.0.0", "1.0.0+1", false, true},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true, true},
      {"1.0.0-alpha.10", "1.0.0-alpha.9", true, true},
      {"1.0.0-alpha.1", "1.0.0-alpha", true, true},
      {"1.0.0-beta", "1.0.0-alpha.beta", true, true},
      {"1.0.0-rc.1", "1.0.0-beta.11", true, true},
      {"2.0.0", "10.0.0", false, true},
      {" v0.3.0 ", "0.2.0", true, true},
      {"vv0.3.0", "0.3.0", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer_version(c.remote, c.current), c.newer) << c.remote << " vs " << c.current;
    // The argument order is the reverse of the line above: the current version comes first.
    EXPECT_EQ(version_differs(c.current, c.remote), c.differs) << c.remote << " vs " << c.current;
  }
}

TEST(UpdateVersions, RefusalsQuoteFortyCharactersOfTheTextPassedIn) {
  EXPECT_EQ(is_newer_version("V1.0.0", "0.2.0").error(),
            UpdateError(UpdateErrorCode::malformed, "Not a version: V1.0.0"));
  // The message quotes the untrimmed text, hence two spaces before the x. The case before it shows
  // that a capital V is not dropped.
  EXPECT_EQ(is_newer_version("1.0.0", " x").error(), UpdateError(UpdateErrorCode::malformed, "Not a version:  x"));
  const std::string long_text(100, 'z');
  EXPECT_EQ(parse_version(long_text).error().message, "Not a version: " + std::string(40, 'z'));
  // Characters, not bytes: 4-byte characters are kept whole.
  std::string emoji;
  for (int i = 0; i < 50; ++i) emoji += "\U0001F600";
  // 50 characters of 4 bytes make 200 bytes, of which 40 characters, 160 bytes, are quoted.
  EXPECT_EQ(parse_version(emoji).error().message, "Not a version: " + emoji.substr(0, 40 * 4));
}

TEST(UpdateVersions, VersionCodeOfTheRunningVersion) {
  // The code is major * 1,000,000 + minor * 1,000 + patch: 0.2.0 gives 2000 and 1.2.3 gives
  // 1002003, with the pre-release part ignored.
  EXPECT_EQ(current_version_code("0.2.0"), 2000u);
  EXPECT_EQ(current_version_code("1.2.3-rc.1"), 1002003u);
  // No tidying here: a "v" or a blank that the comparisons accept is an error.
  EXPECT_EQ(current_version_code("v0.2.0").error(), UpdateError(UpdateErrorCode::malformed, "Not a version"));
  EXPECT_FALSE(current_version_code(" 0.2.0"));
  // The text parses as a version, but the multiplication for the code would overflow.
  EXPECT_FALSE(current_version_code("18446744073709551615.0.0")) << "does not fit 64 bits";
}

}  // namespace
}  // namespace corvane::update
