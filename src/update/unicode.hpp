#pragma once

// The text rules of the updater, over sync's UTF-8 helpers: characters are
// Unicode scalar values, white space is Unicode's White_Space, and control
// characters are the C0 and C1 ranges with DEL.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::update {

/// Code points 0–31 and 127–159.
bool is_control_character(char32_t code);

/// Unicode's White_Space property (includes U+00A0 and U+3000).
bool is_white_space(char32_t code);

/// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

/// The first `count` characters of `text`, as text for a message: a byte
/// that starts no valid UTF-8 sequence counts as one character and becomes U+FFFD.
std::string first_characters(std::string_view text, std::size_t count);

/// The number of characters of valid UTF-8 `text` (bytes that are not UTF-8 count one each).
std::size_t character_count(std::string_view text);

/// Whether `text` is UTF-8 without white space or control characters (and,
/// when `refuse` is given, without any of its ASCII characters).
bool is_clean_address_text(std::string_view text, std::string_view refuse);

}  // namespace corvane::update
