#include "sync/unicode_text.hpp"

#include <array>

namespace corvane::sync {

std::optional<std::pair<char32_t, std::size_t>> decode_utf8_at(std::string_view text, std::size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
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
  return std::pair<char32_t, std::size_t>{code, length};
}

std::string lossy_utf8_prefix(std::string_view bytes, std::size_t limit) {
  std::string text;
  std::size_t characters = 0;
  for (std::size_t index = 0; index < bytes.size() && characters < limit; ++characters) {
    const auto decoded = decode_utf8_at(bytes, index);
    if (decoded) {
      text.append(bytes.substr(index, decoded->second));
      index += decoded->second;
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
    index += decoded->second;
  }
  return true;
}

bool is_unicode_white_space(char32_t code) {
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F ||
         code == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last character that is not white space
  bool seen_text = false;
  for (std::size_t index = 0; index < text.size();) {
    const auto decoded = decode_utf8_at(text, index);
    const std::size_t length = decoded ? decoded->second : 1;
    const bool white = decoded && is_unicode_white_space(decoded->first);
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
