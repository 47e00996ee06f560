#pragma once

// What the native half does with whole UTF-8 texts beyond decoding one
// character: safe prefixes and repairs for messages, counting characters,
// trimming white space and checking the text of an address.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

/// `bytes` as text cut to `limit` characters, each malformed byte replaced by
/// U+FFFD: a safe prefix of an answer body for an error message.
std::string lossy_utf8_prefix(std::string_view bytes, std::size_t limit);

/// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

/// The number of characters of `text`; a byte that starts no valid UTF-8
/// sequence counts as one character.
std::size_t utf8_character_count(std::string_view text);

/// `text` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

/// Whether `text` is UTF-8 without white space or control characters (and,
/// when `refuse` is given, without any of its ASCII characters): the check an
/// address passes before anything parses it.
bool is_clean_address_text(std::string_view text, std::string_view refuse);

}  // namespace corvane
