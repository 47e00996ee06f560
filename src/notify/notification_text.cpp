/*
 * Prepares page text for display in one pass of cleaning, followed by trimming and cutting.
 * Lengths are counted in characters while positions are bytes, so each step moves by the decoded
 * length. Markup escaping is separate and belongs after the cut, which could otherwise split an
 * entity.
 */
#include "notify/notification_text.hpp"

#include "base/unicode_text.hpp"
#include "base/utf8.hpp"

namespace corvane::notify {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

bool becomes_space(char32_t code) { return code == U'\t' || code == U'\n' || code == U'\r'; }

}  // namespace

std::string truncate_text(std::string_view text, std::size_t limit) {
  const std::string valid = to_valid_utf8(text);
  std::string cleaned;
  cleaned.reserve(valid.size());
  for (std::size_t index = 0; index < valid.size();) {
    const auto decoded = decode_utf8_at(valid, index);  // always present: the text is valid
    const std::size_t length = decoded ? decoded->length : 1;
    if (decoded && becomes_space(decoded->code_point))
      cleaned.push_back(' ');
    else if (!decoded || !is_control_character(decoded->code_point))
      cleaned.append(valid, index, length);
    index += length;
  }
  const std::string_view trimmed = trim_unicode_white_space(cleaned);
  if (utf8_character_count(trimmed) <= limit) return std::string(trimmed);
  // A limit of 0 leaves no room even for the ellipsis.
  if (limit == 0) return {};

  // Keep the first limit − 1 characters, by their byte length.
  std::size_t end = 0;
  // The text has more than `limit` characters here, so each decode finds one. With a limit of 5,
  // "abcdefg" keeps four characters and becomes "abcd…".
  for (std::size_t kept = 0; kept + 1 < limit; ++kept) end += decode_utf8_at(trimmed, end)->length;
  // Trimmed again because the cut may fall just after a space: "abc defg" with a limit of 5 gives
  // "abc…", not "abc …".
  std::string cut(trim_unicode_white_space(trimmed.substr(0, end)));
  cut.append(kEllipsis);
  return cut;
}

std::string notification_title(std::string_view text) {
  auto title = truncate_text(text, kTitleLimit);
  return title.empty() ? std::string(kFallbackTitle) : title;
}

std::string notification_body(std::string_view text) { return truncate_text(text, kBodyLimit); }

std::string escape_body_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Working byte by byte is enough, since the bytes of a multi-byte UTF-8 character never equal
  // these ASCII signs.
  for (const char character : text) {
    switch (character) {
      case '&':
        escaped.append("&amp;");
        break;
      case '<':
        escaped.append("&lt;");
        break;
      case '>':
        escaped.append("&gt;");
        break;
      default:
        escaped.push_back(character);
    }
  }
  return escaped;
}

}  // namespace corvane::notify
