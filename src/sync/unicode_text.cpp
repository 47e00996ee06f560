/*
 * Walks UTF-8 text from front to back, one decoded character per step; the functions differ mainly
 * in what a malformed byte means: a replacement character, a refusal or ordinary text.
 */
#include "sync/unicode_text.hpp"

namespace corvane::sync {

std::string lossy_utf8_prefix(std::string_view bytes, std::size_t limit) {
  std::string text;
  std::size_t characters = 0;
  for (std::size_t index = 0; index < bytes.size() && characters < limit; ++characters) {
    const auto decoded = decode_utf8_at(bytes, index);
    // A malformed byte uses up one character of the limit: for the bytes "a", 0xFF, "b" and limit
    // 2 the result is "a" and U+FFFD.
    if (decoded) {
      text.append(bytes.substr(index, decoded->length));
      index += decoded->length;
    } else {
      text.append("\xEF\xBF\xBD");
      ++index;
    }
  }
  return text;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    const auto decoded = decode_utf8_at(text, index);
    if (!decoded) return false;
    index += decoded->length;
  }
  return true;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last character that is not white space
  bool seen_text = false;
  for (std::size_t index = 0; index < text.size();) {
    const auto decoded = decode_utf8_at(text, index);
    const std::size_t length = decoded ? decoded->length : 1;
    const bool white = decoded && is_unicode_white_space(decoded->code_point);
    // A malformed byte counts as text, so trimming keeps it. For " a b " start becomes 1 and end
    // 4, which gives "a b".
    if (!white) {
      if (!seen_text) start = index;
      seen_text = true;
      end = index + length;
    }
    index += length;
  }
  return seen_text ? text.substr(start, end - start) : std::string_view();
}

}  // namespace corvane::sync
