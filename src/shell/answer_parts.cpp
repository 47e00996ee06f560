#include "shell/answer_parts.hpp"

#include <limits>

#include "shell/answer_encoding.hpp"

namespace corvane {

namespace {

constexpr std::size_t kIdDigits = 32;

}  // namespace

std::optional<std::string> part_id(std::string_view header) {
  if (header.size() != kIdDigits) return std::nullopt;
  for (const char c : header) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(header);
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
