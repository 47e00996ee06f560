#pragma once

// Undoing percent-encoding ("%2F" for "/"), for URL queries, form bodies and
// the path headers of the page's binary writes.

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

/// The value of one hexadecimal digit (either case), or -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// What a "+" stands for: itself (paths and headers) or a space (form bodies
/// and query strings).
enum class PlusSign { literal, space };

/// `text` with each "%XX" replaced by its byte; none when a "%" is not followed
/// by two hexadecimal digits. The bytes may be anything: callers that need text
/// check that they are UTF-8.
std::optional<std::string> percent_decode(std::string_view text, PlusSign plus);

}  // namespace corvane
