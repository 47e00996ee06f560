#pragma once

// Letter case of ASCII only, for the names that protocols compare without
// case (URL schemes, HTTP header names, hex digests); every other byte,
// including each byte of a non-ASCII character, stays as it is.

#include <algorithm>
#include <string>
#include <string_view>

namespace corvane {

/// `c` in lower case when it is an ASCII capital letter, else `c`.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// `text` with its ASCII capital letters in lower case.
inline std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return ascii_lower(c); });
  return text;
}

/// Whether `a` and `b` are equal but for the case of ASCII letters.
inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

/// Whether `text` starts with `prefix`, ignoring the case of ASCII letters.
inline bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace corvane
