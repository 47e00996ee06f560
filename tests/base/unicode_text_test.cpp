/*
 * Pins the UTF-8 validity check and the text helpers built around characters rather than bytes:
 * repair, prefix, count, trimming and the address check. Malformed input runs through most of the
 * tests, because the helpers must give a defined answer for it too.
 */
#include "base/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"

namespace corvane {
namespace {

TEST(Utf8, ValidityRefusesEveryMalformedForm) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\u00E9\u4E2D\U0001F600", true},  // two-, three- and four-byte characters
      {"\xC3", false},                   // cut off
      {"\x80", false},                   // a continuation byte alone
      {"\xC0\xAF", false},               // overlong "/"
      {"\xED\xA0\x80", false},           // a surrogate
      {"\xF4\x90\x80\x80", false},       // above U+10FFFF
      {"ok\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(UnicodeText, RepairsAndCutsByCharacters) {
  EXPECT_EQ(to_valid_utf8("ok\xC3"), "ok\uFFFD");
  // The literal is split because "\xAFb" would read as a single hex escape.
  EXPECT_EQ(to_valid_utf8("a\xC0\xAF"
                          "b"),
            "a\uFFFD\uFFFD"
            "b");  // each bad byte becomes one U+FFFD
  EXPECT_EQ(to_valid_utf8("\u00E9t\u00E9"), "\u00E9t\u00E9");
  // The limit counts characters: these two take 2 + 4 = 6 bytes.
  EXPECT_EQ(lossy_utf8_prefix("\u00E9\U0001F600xyz", 2), "\u00E9\U0001F600");  // never splits a character
  // Each bad byte uses up one of the three characters, which leaves room for "x" alone.
  EXPECT_EQ(lossy_utf8_prefix("\xFF\xFFxyz", 3), "\uFFFD\uFFFDx");
  EXPECT_EQ(lossy_utf8_prefix("short", 100), "short");
  EXPECT_EQ(utf8_character_count("\u00E9\U0001F600x"), 3u);
  EXPECT_EQ(utf8_character_count("a\xFF\xFF"), 3u);
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_white_space("\u00A0\u3000 \t1.2.3\r\n\u2028"), "1.2.3");
  EXPECT_EQ(trim_unicode_white_space(" a b "), "a b");
  EXPECT_EQ(trim_unicode_white_space("\u200Bx\u200B"), "\u200Bx\u200B");  // zero-width space is not White_Space
  // A malformed byte is not white space, and trimming leaves it unrepaired.
  EXPECT_EQ(trim_unicode_white_space("\xFF "), "\xFF");
  EXPECT_EQ(trim_unicode_white_space(" \u2003 "), "");
}

TEST(UnicodeText, CleanAddressTextRefusesSpacesControlsAndChosenCharacters) {
  EXPECT_TRUE(is_clean_address_text("https://h\u00E9st.example/p?q=1#f", ""));
  EXPECT_FALSE(is_clean_address_text("https://host/p?q", "?"));
  // U+00A0 and U+0085 are a space and a control outside ASCII; the last text holds the chosen
  // character, a backslash.
  for (const std::string text : {"https://a b", "https://a\u00A0b", "https://a\tb", "https://a\x7F", "https://a\u0085",
                                 "https://a\xFF", "https://a\\b"}) {
    EXPECT_FALSE(is_clean_address_text(text, "\\")) << text;
  }
}

}  // namespace
}  // namespace corvane
