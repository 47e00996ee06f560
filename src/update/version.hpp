#pragma once

// Semantic versions (Semantic Versioning 2.0.0): parsing, the strictly-newer
// test of a check and an installation, and the looser "differs" test that
// the installer's check is built with.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "update/errors.hpp"

namespace corvane::update {

/// A parsed version. Identifiers keep their text; numeric ones are compared
/// by value.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  bool operator==(const SemanticVersion&) const = default;
};

/// Parses exactly the Semantic Versioning syntax: no leading "v", no white
/// space, no leading zeros in numbers, no empty identifiers. None when `text`
/// is anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

/// Precedence of Semantic Versioning, then build metadata as the last tie-break
/// (no build metadata ranks lowest; 1.0.0+2 ranks above 1.0.0+1).
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

/// How many characters of a refused version text its message carries.
inline constexpr std::size_t kVersionTextChars = 40;

/// A version for comparisons: Unicode white space trimmed and every leading
/// lower-case "v" removed first. MALFORMED "Not a version: <first 40
/// characters of `text`>" when it does not parse.
std::expected<SemanticVersion, UpdateError> parse_version(std::string_view text);

/// Whether `remote` ranks strictly above `current` (both through parse_version;
/// the first failure is the answer).
std::expected<bool, UpdateError> is_newer_version(std::string_view remote, std::string_view current);

/// Whether two versions differ in any part, build metadata included; the
/// comparator of the installer's check, so older releases pass it too. Text
/// that does not parse differs from everything but itself.
bool version_differs(std::string_view running, std::string_view release);

/// major × 1,000,000 + minor × 1,000 + patch of an exact semantic version;
/// MALFORMED "Not a version" otherwise (or when it does not fit 64 bits).
std::expected<std::uint64_t, UpdateError> current_version_code(std::string_view text);

}  // namespace corvane::update
