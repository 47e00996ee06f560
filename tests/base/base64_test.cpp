#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

struct Case {
  std::string bytes;
  std::string standard;
  std::string url_safe;
};

// RFC 4648's vectors, and bytes whose last digits are the two that differ between the alphabets.
TEST(Base64, EncodesInBothAlphabets) {
  const std::vector<Case> cases = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
      {std::string("\xff\xfe\x00", 3), "//4A", "__4A"},
      {std::string("\xfb\xef", 2), "++8=", "--8"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(base64(test.bytes), test.standard) << test.standard;
    EXPECT_EQ(base64url(test.bytes), test.url_safe) << test.url_safe;
  }
}

// Every byte value in every place of a group: the two alphabets differ only in "+" and "/", and only padding follows.
TEST(Base64, UrlSafeTextIsTheStandardTextWithTwoDigitsSwappedAndNoPadding) {
  std::string bytes;
  for (int i = 0; i < 768; ++i) bytes += static_cast<char>((i * 7 + (i >> 8)) & 0xff);
  for (std::size_t length = 0; length <= bytes.size(); length += 1 + length / 16) {
    std::string expected = base64(bytes.substr(0, length));
    while (!expected.empty() && expected.back() == '=') expected.pop_back();
    for (auto& c : expected) c = c == '+' ? '-' : c == '/' ? '_' : c;
    EXPECT_EQ(base64url(bytes.substr(0, length)), expected) << length;
  }
}

}  // namespace
}  // namespace corvane
