#pragma once

// Base64 text of bytes, in the standard alphabet with padding and in the
// URL-safe one without. One encoder serves both: the bridge encodes answers
// of many megabytes with it (a table look-up per character is several times
// faster there than libsodium's constant-time encoder), and sign-in and sync
// encode their short tokens and digests with it.

#include <string>
#include <string_view>

namespace corvane {

/// `bytes` in base64: the standard alphabet ("+", "/"), padded with "=".
std::string base64(std::string_view bytes);

/// `bytes` in base64url: "-" and "_" for "+" and "/", without padding.
std::string base64url(std::string_view bytes);

}  // namespace corvane
