#pragma once

// The one error record every update command answers with: a code from a
// closed list the page branches on, and an English text it shows as it is.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane::update {

/// The closed set of update error codes, in wire order.
enum class UpdateErrorCode : std::uint8_t {
  unsupported,
  blocked,
  offline,
  http,
  malformed,
  too_large,
  hash_mismatch,
  no_update,
  busy,
  needs_permission,
  local,
};

/// The name on the wire ("UNSUPPORTED", …); never a number.
std::string_view wire_name(UpdateErrorCode code);

struct UpdateError {
  UpdateErrorCode code = UpdateErrorCode::local;
  std::string message;

  UpdateError() = default;
  UpdateError(UpdateErrorCode error_code, std::string text) : code(error_code), message(std::move(text)) {}

  bool operator==(const UpdateError&) const = default;
};

/// `{"code": <name>, "message": <text>}`, in this order, nothing else.
nlohmann::ordered_json to_json(const UpdateError& error);

// The fixed texts of the updater. A text ending in ": " or " (" is followed
// by the detail of the failure.
inline constexpr std::string_view kNotInThisBuildText = "In-app updates are not available in this build";
inline constexpr std::string_view kWrongPlatformText = "In-app updates are only available on Windows and Android";
inline constexpr std::string_view kNoValidAddressText = "This build has no valid update address";
inline constexpr std::string_view kOnlyAndroidText = "Only used on Android";
inline constexpr std::string_view kBlockedPrefix = "Blocked a request outside the update host: ";
inline constexpr std::string_view kUnreachablePrefix = "Couldn't reach the update server: ";
inline constexpr std::string_view kInterruptedPrefix = "The download was interrupted: ";
inline constexpr std::string_view kUpdateFailedPrefix = "Update failed: ";
inline constexpr std::string_view kHttpStatusPrefix = "The update server answered ";
inline constexpr std::string_view kNotValidPrefix = "The update information is not valid (";
inline constexpr std::string_view kNotAVersionPrefix = "Not a version: ";
inline constexpr std::string_view kNotAVersionText = "Not a version";
inline constexpr std::string_view kLargerThanExpectedText = "The download is larger than expected";
inline constexpr std::string_view kOver200MbText = "The update is larger than 200 MB";
inline constexpr std::string_view kCheckFirstText = "Check for updates first";
inline constexpr std::string_view kUpToDateText = "Corvane is up to date";
inline constexpr std::string_view kBusyText = "An update check is already running";
inline constexpr std::string_view kSavePrefix = "Couldn't save the download: ";

/// MALFORMED "The update information is not valid (<label>)".
UpdateError invalid_manifest(std::string_view label);
/// OFFLINE "Update failed: <detail>".
UpdateError update_failed(std::string_view detail);

}  // namespace corvane::update
