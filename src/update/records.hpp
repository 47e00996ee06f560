#pragma once

// The JSON records of the updater: what the update commands answer and what
// the progress event carries. Keys keep the order written here, and every
// optional value is written as null, never left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace corvane::update {

using JsonRecord = nlohmann::ordered_json;

/// The platform the update service serves. The desktop build is "windows",
/// the desktop kind, whatever operating system it runs on.
enum class UpdatePlatform : std::uint8_t { windows, android, other };

/// "windows", "android" or "other".
std::string_view wire_name(UpdatePlatform platform);

/// A desktop package: where it is and its signature as the manifest gives it.
struct WindowsPayload {
  std::string url;
  std::string signature;
  bool operator==(const WindowsPayload&) const = default;
};

/// An Android package: where it is, its SHA-256 (lower case), size and version code.
struct AndroidPayload {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
  std::uint64_t version_code = 0;
  bool operator==(const AndroidPayload&) const = default;
};

using UpdatePayload = std::variant<WindowsPayload, AndroidPayload>;

/// A release as a manifest describes it, after validation.
struct UpdateRelease {
  std::string version;                  // trimmed
  std::string notes;                    // cleaned; empty when the manifest has none
  std::optional<std::string> pub_date;  // at most 40 characters
  UpdatePayload payload;
  bool operator==(const UpdateRelease&) const = default;
};

/// What `update_status` answers.
struct UpdateStatus {
  bool supported = false;
  UpdatePlatform platform = UpdatePlatform::other;
  std::string current_version;
  std::optional<bool> automatic;  // `auto` on the wire
  std::optional<std::uint64_t> last_check_ms;
  std::optional<std::string> host;
  std::optional<UpdateRelease> found;
};

/// The outcome of a check: skipped (with its reason), up to date, or a newer release.
struct CheckSkipped {
  enum class Reason : std::uint8_t { not_enabled, checked_recently };
  Reason reason = Reason::not_enabled;
  bool operator==(const CheckSkipped&) const = default;
};
struct CheckUpToDate {
  std::string version;  // the running version
  bool operator==(const CheckUpToDate&) const = default;
};
struct CheckAvailable {
  UpdateRelease update;
  bool operator==(const CheckAvailable&) const = default;
};
using UpdateCheckResult = std::variant<CheckSkipped, CheckUpToDate, CheckAvailable>;

/// What `update_install` answers where the program does not restart.
enum class InstallResult : std::uint8_t { installer_opened, needs_permission };

/// The payload of "update://progress".
struct UpdateProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  bool operator==(const UpdateProgress&) const = default;
};

JsonRecord to_json(const UpdatePayload& payload);
JsonRecord to_json(const UpdateRelease& release);
JsonRecord to_json(const UpdateStatus& status);
JsonRecord to_json(const UpdateCheckResult& result);
JsonRecord to_json(InstallResult result);
JsonRecord to_json(const UpdateProgress& progress);

}  // namespace corvane::update
