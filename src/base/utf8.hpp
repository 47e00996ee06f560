#pragma once

// Decoding one UTF-8 character: the single decoder every part of the native
// half uses, strict about overlong forms, surrogates and values above U+10FFFF;
// with it the validity check and the character classes built on it.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace corvane {

/// One decoded character: its code point and its length in bytes.
struct Utf8Character {
  char32_t code_point;
  std::size_t length;
};

/// Decodes the UTF-8 character at `text[index]` (`index` < `text.size()`), or
/// none for a byte that does not start a well-formed character.
inline std::optional<Utf8Character> decode_utf8_at(std::string_view text, std::size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  if (lead < 0x80) return Utf8Character{lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (index + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[index + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Utf8Character{code, length};
}

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values
/// above U+10FFFF).
inline bool is_valid_utf8(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    const auto decoded = decode_utf8_at(text, index);
    if (!decoded) return false;
    index += decoded->length;
  }
  return true;
}

/// Unicode's White_Space property (space, tab, line breaks, no-break space, …).
constexpr bool is_unicode_white_space(char32_t code) {
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F ||
         code == 0x3000;
}

/// The C0 and C1 control characters and DEL: code points 0–31 and 127–159.
constexpr bool is_control_character(char32_t code) { return code <= 0x1F || (code >= 0x7F && code <= 0x9F); }

}  // namespace corvane
