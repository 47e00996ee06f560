/*
 * Walks UTF-8 texts one character at a time through decode_utf8_at and settles what a malformed
 * byte means in each case: replaced by the repairs, counted as one character, kept when trimming,
 * refused in an address. Where a loop goes on after such a byte it moves one byte ahead, so it
 * picks up the next well-formed character.
 */
#include "base/unicode_text.hpp"

#include <algorithm>
#include <limits>

#include "base/utf8.hpp"

namespace corvane {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

std::string lossy_utf8_prefix(std::string_view bytes, std::size_t limit) {
  std::string text;
  // The smaller of the two, since to_valid_utf8 passes the largest std::size_t as its limit.
  text.reserve(std::min(bytes.size(), limit));
  std::size_t characters = 0;
  for (std::size_t index = 0; index < bytes.size() && characters < limit; ++characters) {
    const auto decoded = decode_utf8_at(bytes, index);
    if (decoded) {
      text.append(bytes.substr(index, decoded->length));
      index += decoded->length;
    } else {
      text.append(kReplacementCharacter);
      // Skips one byte, not a whole sequence: a cut-off E2 82 gives two replacement characters.
      ++index;
    }
  }
  return text;
}

std::string to_valid_utf8(std::string_view text) {
  return lossy_utf8_prefix(text, std::numeric_limits<std::size_t>::max());
}

std::size_t utf8_character_count(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t index = 0; index < text.size(); ++characters) {
    const auto decoded = decode_utf8_at(text, index);
    index += decoded ? decoded->length : 1;
  }
  return characters;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last character that is not white space
  bool seen_text = false;
  for (std::size_t index = 0; index < text.size();) {
    const auto decoded = decode_utf8_at(text, index);
    const std::size_t length = decoded ? decoded->length : 1;
    const bool white = decoded && is_unicode_white_space(decoded->code_point);
    if (!white) {
      if (!seen_text) start = index;
      seen_text = true;
      // Moves on with each such character, so inner white space stays: " a b " ends with start 1
      // and end 4.
      end = index + length;
    }
    index += length;
  }
  return seen_text ? text.substr(start, end - start) : std::string_view();
}

bool is_clean_address_text(std::string_view text, std::string_view refuse) {
  for (std::size_t index = 0; index < text.size();) {
    const auto decoded = decode_utf8_at(text, index);
    if (!decoded) return false;
    const char32_t code = decoded->code_point;
    if (is_unicode_white_space(code) || is_control_character(code)) return false;
    // The range test comes before the cast, which would otherwise cut U+012F down to 0x2F, a "/".
    if (code < 0x80 && refuse.find(static_cast<char>(code)) != std::string_view::npos) return false;
    index += decoded->length;
  }
  return true;
}

}  // namespace corvane
