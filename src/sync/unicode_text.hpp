#pragma once

// The few Unicode facts sync needs about UTF-8 text: decoding one character,
// Unicode white space, and trimming it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::sync {

/// Decodes the UTF-8 character at `text[index]`: its code point and its
/// length in bytes, or none for a malformed or overlong sequence.
std::optional<std::pair<char32_t, std::size_t>> decode_utf8_at(std::string_view text, std::size_t index);

/// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

/// Unicode's White_Space property (space, tab, line breaks, no-break space, …).
bool is_unicode_white_space(char32_t code);

/// `bytes` as text cut to `limit` characters, each malformed byte replaced by
/// U+FFFD: a safe prefix of an answer body for an error message.
std::string lossy_utf8_prefix(std::string_view bytes, std::size_t limit);

/// `text` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace corvane::sync
