/*
 * Applies the updater's character rules by decoding UTF-8 one character at a time or handing the
 * text on to shared helpers. The two loops differ on bytes that do not decode: counting goes past
 * them, the address test fails.
 */
#include "update/unicode.hpp"

#include "base/utf8.hpp"
#include "sync/unicode_text.hpp"

namespace corvane::update {

bool is_control_character(char32_t code) { return code <= 0x1F || (code >= 0x7F && code <= 0x9F); }

bool is_white_space(char32_t code) { return is_unicode_white_space(code); }

std::string_view trim_white_space(std::string_view text) { return sync::trim_unicode_white_space(text); }

std::string first_characters(std::string_view text, std::size_t count) { return sync::lossy_utf8_prefix(text, count); }

std::size_t character_count(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t index = 0; index < text.size(); ++characters) {
    const auto decoded = decode_utf8_at(text, index);
    // An undecodable byte moves on by one, so the loop ends; a, the byte FF and b count as 3.
    index += decoded ? decoded->length : 1;
  }
  return characters;
}

bool is_clean_address_text(std::string_view text, std::string_view refuse) {
  for (std::size_t index = 0; index < text.size();) {
    const auto decoded = decode_utf8_at(text, index);
    if (!decoded) return false;
    const char32_t code = decoded->code_point;
    if (is_white_space(code) || is_control_character(code)) return false;
    // Only ASCII is looked up, so a non-ASCII character in refuse has no effect.
    if (code < 0x80 && refuse.find(static_cast<char>(code)) != std::string_view::npos) return false;
    index += decoded->length;
  }
  return true;
}

}  // namespace corvane::update
