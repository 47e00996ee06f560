#pragma once

// The rule for addresses the program may hand to the system: https pages and
// mailto addresses only. The page applies the same rule with the same texts
// before asking; this is the check that counts.

#include <expected>
#include <string>
#include <string_view>

#include "vault/error.hpp"

namespace corvane {

// The longest link accepted, in bytes of UTF-8.
inline constexpr std::size_t kMaxExternalLinkBytes = 2048;

// Answers the link unchanged when it may be opened, or INVALID_PATH with the
// rule's text: "Invalid link", "Links must not contain whitespace or control
// characters", "Invalid https link", "Invalid mailto link" or "Only https and
// mailto links can be opened".
std::expected<std::string, VaultError> validate_external_link(std::string_view url);

}  // namespace corvane
