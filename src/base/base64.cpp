/*
 * Encodes by packing three bytes into a 24-bit number and cutting it into four 6-bit indexes into
 * a 64-character alphabet. Both public functions share this one encoder and differ in the alphabet
 * and in whether a short last group is padded.
 */
#include "base/base64.hpp"

#include <cstdint>

namespace corvane {

namespace {

constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes, std::string_view alphabet, bool padded) {
  const std::size_t groups = bytes.size() / 3;
  const std::size_t left = bytes.size() % 3;
  // Must be exact, since the code below fills the buffer without bounds checks: 4 bytes make one
  // group with 1 left, so 8 characters padded or 6 without.
  const std::size_t length = groups * 4 + (left == 0 ? 0 : padded ? 4 : left + 1);
  std::string out;
  out.resize_and_overwrite(length, [&](char* to, std::size_t) {
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t group = 0; group < groups; ++group) {
      const std::uint32_t bits = (from[0] << 16) | (from[1] << 8) | from[2];
      to[0] = alphabet[bits >> 18];
      to[1] = alphabet[(bits >> 12) & 63];
      to[2] = alphabet[(bits >> 6) & 63];
      to[3] = alphabet[bits & 63];
      from += 3;
      to += 4;
    }
    if (left > 0) {
      // Missing bytes count as zero bits: 1 byte left gives two characters, 2 bytes give three.
      const std::uint32_t bits = (from[0] << 16) | (left == 2 ? from[1] << 8 : 0);
      *to++ = alphabet[bits >> 18];
      *to++ = alphabet[(bits >> 12) & 63];
      if (left == 2) *to++ = alphabet[(bits >> 6) & 63];
      if (padded) {
        if (left == 1) *to++ = '=';
        *to++ = '=';
      }
    }
    return length;
  });
  return out;
}

}  // namespace

std::string base64(std::string_view bytes) { return encode(bytes, kStandardAlphabet, true); }

std::string base64url(std::string_view bytes) { return encode(bytes, kUrlSafeAlphabet, false); }

}  // namespace corvane
