/*
 * Turns percent-encoded text into raw bytes in one pass, giving up at the first malformed escape.
 */
#include "base/percent_decoding.hpp"

namespace corvane {

std::optional<std::string> percent_decode(std::string_view text, PlusSign plus) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;  // fewer than two characters follow
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded.push_back(static_cast<char>(high * 16 + low));
      // The loop's own step passes the third character. Decoded bytes are not scanned again, so
      // "%2541" gives "%41", not "A".
      i += 2;
    } else if (text[i] == '+' && plus == PlusSign::space) {
      decoded.push_back(' ');
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

}  // namespace corvane
