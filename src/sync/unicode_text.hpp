#pragma once

// The few Unicode facts sync needs about UTF-8 text beyond decoding one
// character: validity, safe prefixes and trimming white space.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"

namespace corvane::sync {

using corvane::decode_utf8_at;
using corvane::is_unicode_white_space;

/// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

/// `bytes` as text cut to `limit` characters, each malformed byte replaced by
/// U+FFFD: a safe prefix of an answer body for an error message.
std::string lossy_utf8_prefix(std::string_view bytes, std::size_t limit);

/// `text` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace corvane::sync
