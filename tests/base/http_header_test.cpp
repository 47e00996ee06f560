/*
 * Checks how a raw header line splits into name and value, and that case-blind comparison folds
 * ASCII letters alone.
 */
#include "base/http_header.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/ascii.hpp"

namespace corvane {
namespace {

TEST(HttpHeader, SplitsAtTheFirstColonAndTrimsBothSides) {
  // Later colons belong to the value, so "b:c" survives, and the space before the first colon is
  // trimmed off the name.
  const auto field = parse_header_line("Content-Type :\t text/plain; a=b:c \r\n");
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(field->name, "Content-Type");
  EXPECT_EQ(field->value, "text/plain; a=b:c");
  EXPECT_EQ(parse_header_line("X-Empty:\r\n")->value, "");
  EXPECT_FALSE(parse_header_line("HTTP/1.1 200 OK\r\n").has_value());
  EXPECT_FALSE(parse_header_line("\r\n").has_value());
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower(std::string("HTTPS://\u00C9XAMPLE.org/AbC")), "https://\u00C9xample.org/abc");
  EXPECT_TRUE(equal_ignoring_ascii_case("Content-LENGTH", "content-length"));
  // These two differ by case alone, yet must stay unequal.
  EXPECT_FALSE(equal_ignoring_ascii_case("\u00C9", "\u00E9"));
  EXPECT_FALSE(equal_ignoring_ascii_case("abc", "abcd"));
  EXPECT_TRUE(starts_with_ignoring_ascii_case("MailTo:me@example.org", "mailto:"));
  EXPECT_FALSE(starts_with_ignoring_ascii_case("mail", "mailto:"));
}

}  // namespace
}  // namespace corvane
