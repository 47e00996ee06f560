#pragma once

// What a cloud file and a cloud failure look like to the sync code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::sync {

/// One stored file as the cloud reports it.
struct DriveFile {
  std::string id;  // 1 to 200 characters of A-Z a-z 0-9 "_" "-"
  std::string name;
  std::uint64_t size = 0;
  std::vector<std::pair<std::string, std::string>> app_properties;
  std::uint64_t created_ms = 0;  // 0 when the creation time could not be read

  /// The value of an application property, or std::nullopt.
  std::optional<std::string_view> property(std::string_view key) const {
    for (const auto& [name, value] : app_properties) {
      if (name == key) return value;
    }
    return std::nullopt;
  }
};

/// A failed cloud operation.
struct DriveError {
  enum class Kind : std::uint8_t { changed, gone, sign_in, offline, quota_full, http };
  Kind kind = Kind::http;
  std::uint16_t status = 0;  // only for `http`
  std::string message;       // the text of `sign_in` and `offline`, Drive's message for `http`

  static DriveError changed() { return {Kind::changed, 0, {}}; }
  static DriveError gone() { return {Kind::gone, 0, {}}; }
  static DriveError offline(std::string text) { return {Kind::offline, 0, std::move(text)}; }
  static DriveError http(std::uint16_t status, std::string text) { return {Kind::http, status, std::move(text)}; }

  /// The display text of the failure.
  std::string text() const {
    switch (kind) {
      case Kind::changed:
        return "the file changed on Google Drive in the meantime";
      case Kind::gone:
        return "the file is no longer on Google Drive";
      case Kind::sign_in:
      case Kind::offline:
        return message;
      case Kind::quota_full:
        return "your Google Drive storage is full";
      case Kind::http:
        return "Google Drive answered " + std::to_string(status) + ": " + message;
    }
    return message;
  }

  bool operator==(const DriveError&) const = default;
};

}  // namespace corvane::sync
