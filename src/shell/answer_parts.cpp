#include "shell/answer_parts.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "shell/answer_encoding.hpp"

namespace corvane {

namespace {

constexpr std::size_t kIdDigits = 32;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::optional<std::string> part_id(std::string_view header) {
  if (header.size() != kIdDigits) return std::nullopt;
  for (const char c : header) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(header);
}

std::string base64(std::string_view bytes) {
  std::string out;
  const std::size_t length = (bytes.size() + 2) / 3 * 4;
  out.resize_and_overwrite(length, [&](char* to, std::size_t) {
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left >= 3) {
      const std::uint32_t group = (from[0] << 16) | (from[1] << 8) | from[2];
      to[0] = kAlphabet[group >> 18];
      to[1] = kAlphabet[(group >> 12) & 63];
      to[2] = kAlphabet[(group >> 6) & 63];
      to[3] = kAlphabet[group & 63];
      from += 3;
      to += 4;
      left -= 3;
    }
    if (left > 0) {
      const std::uint32_t group = (from[0] << 16) | (left == 2 ? from[1] << 8 : 0);
      to[0] = kAlphabet[group >> 18];
      to[1] = kAlphabet[(group >> 12) & 63];
      to[2] = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
      to[3] = '=';
    }
    return length;
  });
  return out;
}

std::vector<std::string> answer_parts(std::string_view body) {
  const std::size_t count = (body.size() + kAnswerPartBytes - 1) / kAnswerPartBytes;
  std::vector<std::string> parts(count);
  // Tens of megabytes take a while to encode: the parts are encoded side by side.
  for_each_piece(count, std::numeric_limits<unsigned>::max(), [&](std::size_t index) {
    parts[index] = base64(body.substr(index * kAnswerPartBytes, kAnswerPartBytes));
  });
  return parts;
}

}  // namespace corvane
