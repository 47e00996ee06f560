#pragma once

// Full Unicode lower-casing of UTF-8 text, for the comparisons that must ignore
// letter case on every platform (vault ids, case-insensitive containment).

#include <string>
#include <string_view>

namespace corvane {

/// The text in full Unicode lower case (including the one-to-many mapping of
/// U+0130 and the final form of capital sigma). Bytes that are not valid UTF-8
/// become U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace corvane
