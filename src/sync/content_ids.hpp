#pragma once

// Identifiers of the cloud copy's content: SHA-256 digests and cloud file ids.

#include <string>
#include <string_view>

namespace corvane::sync {

/// The 64 lower-case hexadecimal digits of the SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

/// Exactly 64 characters of "0"-"9" and "a"-"f".
bool is_valid_digest(std::string_view text);

/// A cloud file id: 1 to 200 characters of A-Z a-z 0-9 "_" "-".
bool is_valid_file_id(std::string_view text);

}  // namespace corvane::sync
