#include "vault/unicode_case.hpp"

#include <locale.h>
#include <clocale>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <vector>

#include "base/utf8.hpp"

namespace corvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `offset` and moves past it; std::nullopt for a
// malformed sequence (the caller then skips one byte).
std::optional<char32_t> decode_at(std::string_view text, std::size_t& offset) {
  const auto decoded = decode_utf8_at(text, offset);
  if (!decoded) return std::nullopt;
  offset += decoded->length;
  return decoded->code_point;
}

void encode(char32_t value, std::string& out) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

// The case tables of the C.UTF-8 locale cover all of Unicode and do not depend
// on the user's locale settings (a Turkish locale would change "I").
locale_t unicode_locale() {
  static const locale_t locale = [] {
    locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return made != static_cast<locale_t>(nullptr) ? made : ::newlocale(LC_CTYPE_MASK, "C", nullptr);
  }();
  return locale;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::vector<char32_t> points;
  points.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const auto point = decode_at(text, offset);
    if (point) {
      points.push_back(*point);
    } else {
      points.push_back(kReplacement);
      ++offset;
    }
  }
  const locale_t locale = unicode_locale();
  const auto is_letter = [&](std::size_t i) {
    return i < points.size() && ::iswalpha_l(static_cast<wint_t>(points[i]), locale);
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t point = points[i];
    if (point < 0x80) {
      out += static_cast<char>(point >= 'A' && point <= 'Z' ? point + ('a' - 'A') : point);
    } else if (point == 0x0130) {
      // Capital I with dot above lowers to two code points: i and a combining dot.
      encode(U'i', out);
      encode(0x0307, out);
    } else if (point == 0x03A3) {
      // Capital sigma ending a word takes the final form.
      const bool final_form = i > 0 && is_letter(i - 1) && !is_letter(i + 1);
      encode(final_form ? 0x03C2 : 0x03C3, out);
    } else {
      encode(static_cast<char32_t>(::towlower_l(static_cast<wint_t>(point), locale)), out);
    }
  }
  return out;
}

}  // namespace corvane
