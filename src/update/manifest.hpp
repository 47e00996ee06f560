#pragma once

// The update manifests the update host publishes: the desktop manifest at
// "/updates/latest.json" and the Android manifest at "/updates/android.json".
// Validation turns one into an UpdateRelease or refuses it as a whole.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/errors.hpp"
#include "update/origin.hpp"
#include "update/records.hpp"

namespace corvane::update {

/// The desktop manifest's key for this build's packages. The desktop kind is
/// "windows" everywhere else, but the manifest names the real target.
inline constexpr std::string_view kManifestPlatformKey = "linux-x86_64";

/// Paths of the two manifests under the update origin.
inline constexpr std::string_view kDesktopManifestPath = "/updates/latest.json";
inline constexpr std::string_view kAndroidManifestPath = "/updates/android.json";

/// A manifest body of this many bytes or more is refused unread.
inline constexpr std::size_t kMaxManifestBytes = 65'536;
/// The longest signature text, in bytes, before trimming.
inline constexpr std::size_t kMaxSignatureBytes = 4'096;
/// The largest Android package: 200 MiB.
inline constexpr std::uint64_t kMaxAndroidPackageBytes = 200ull * 1024 * 1024;
/// Release notes are cut to this many characters, the last one "…".
inline constexpr std::size_t kMaxNotesChars = 4'000;
/// The publication date keeps this many characters.
inline constexpr std::size_t kMaxPubDateChars = 40;

/// Validates a desktop manifest (its entry under kManifestPlatformKey).
std::expected<UpdateRelease, UpdateError> parse_desktop_manifest(std::string_view body, const UpdateOrigin& origin);

/// Validates an Android manifest.
std::expected<UpdateRelease, UpdateError> parse_android_manifest(std::string_view body, const UpdateOrigin& origin);

/// Release notes cleaned for display: CR LF becomes LF, other control
/// characters (tab and a lone CR included) are removed, white space trimmed,
/// and more than 4,000 characters become 3,999 and "…". Absent: empty.
std::string manifest_text_field(const std::optional<std::string>& notes);

/// The first 40 characters of a date as it is; absent stays absent.
std::optional<std::string> clip_to_40_chars(const std::optional<std::string>& text);

}  // namespace corvane::update
