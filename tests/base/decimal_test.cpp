/*
 * Pins which texts parse_unsigned_decimal reads and which it answers with std::nullopt.
 */
#include "base/decimal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(UnsignedDecimal, ReadsDigitsOnlyWithin64Bits) {
  EXPECT_EQ(parse_unsigned_decimal("0"), 0u);
  EXPECT_EQ(parse_unsigned_decimal("007"), 7u);
  EXPECT_EQ(parse_unsigned_decimal("18446744073709551615"), UINT64_MAX);
  // The second text is 2^64, one past the largest value; the last is a digit outside ASCII.
  for (const std::string text : {"", "18446744073709551616", "+1", "-1", " 1", "1 ", "1.0", "1e3", "0x10", "٣"}) {
    EXPECT_EQ(parse_unsigned_decimal(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace corvane
