#pragma once

// Decoders for the parts of a binary write request that do not arrive as typed
// JSON arguments: the path and expectation headers and a body sent as JSON.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vault/atomic_write.hpp"
#include "vault/error.hpp"

namespace corvane {

/// Decodes the JSON form of an expectation: `{"kind": "any" | "absent" | "mtime",
/// "ms": number}` (`ms` only with "mtime"; other members ignored). The caller
/// maps an absent or null argument to Expect::any(). A malformed value answers
/// a text naming the fault, for the command's argument error.
std::expected<Expect, std::string> expect_from_json(const nlohmann::ordered_json& value);

/// Percent-decodes a path header ("+" stays "+"). std::nullopt for a malformed
/// escape or bytes that are not UTF-8.
std::optional<std::string> decode_path_header(std::string_view text);

/// "any", empty or no header → any; "absent" → absent; a finite decimal number
/// → mtime. Anything else: INVALID_PATH "Invalid write expectation".
std::expected<Expect, VaultError> parse_expect_header(std::optional<std::string_view> value);

/// The bytes of a JSON body: an array of byte values, or an object whose
/// members "0", "1", … hold them. std::nullopt for anything else.
std::optional<std::string> body_as_bytes(const nlohmann::ordered_json& body);

}  // namespace corvane
