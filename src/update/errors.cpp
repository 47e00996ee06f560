/*
 * Turns update errors into the form the page receives, and builds the two errors that share a
 * fixed text with a varying detail.
 */
#include "update/errors.hpp"

#include <array>

namespace corvane::update {

std::string_view wire_name(UpdateErrorCode code) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "UNSUPPORTED", "BLOCKED", "OFFLINE",          "HTTP",  "MALFORMED", "TOO_LARGE", "HASH_MISMATCH",
      "NO_UPDATE",   "BUSY",    "NEEDS_PERMISSION", "LOCAL",
  };
  // The code is the index into the table, so the names must keep the enum's order: hash_mismatch
  // is 6 and finds "HASH_MISMATCH". A value past the table reads as "LOCAL".
  const auto index = static_cast<std::size_t>(code);
  return index < kNames.size() ? kNames[index] : "LOCAL";
}

nlohmann::ordered_json to_json(const UpdateError& error) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["code"] = wire_name(error.code);
  record["message"] = error.message;
  return record;
}

UpdateError invalid_manifest(std::string_view label) {
  // The prefix opens a bracket that is closed here: "sha256" gives "The update information is not
  // valid (sha256)".
  return UpdateError(UpdateErrorCode::malformed, std::string(kNotValidPrefix) + std::string(label) + ")");
}

UpdateError update_failed(std::string_view detail) {
  // The code is OFFLINE whatever step failed; only the detail tells them apart.
  return UpdateError(UpdateErrorCode::offline, std::string(kUpdateFailedPrefix) + std::string(detail));
}

}  // namespace corvane::update
