/*
 * Writes the updater's records as JSON objects, with one to_json overload per record and the
 * larger ones calling the smaller: a status or check result holds a release, which holds a
 * payload. Keys come out in the order of the assignments, because JsonRecord is an ordered object,
 * so moving a line changes the output. Variants are told apart by a text tag written first.
 */
#include "update/records.hpp"

namespace corvane::update {

namespace {

// Fits only types that JSON takes directly, such as numbers, booleans and strings. A nested
// release has to go through to_json instead.
template <typename T>
JsonRecord or_null(const std::optional<T>& value) {
  return value ? JsonRecord(*value) : JsonRecord(nullptr);
}

}  // namespace

std::string_view wire_name(UpdatePlatform platform) {
  switch (platform) {
    case UpdatePlatform::windows:
      return "windows";
    case UpdatePlatform::android:
      return "android";
    case UpdatePlatform::other:
      // Breaks out to the shared return, which also covers a value outside the enumeration.
      break;
  }
  return "other";
}

JsonRecord to_json(const UpdatePayload& payload) {
  JsonRecord record = JsonRecord::object();
  if (const auto* windows = std::get_if<WindowsPayload>(&payload)) {
    record["kind"] = "windows";
    record["url"] = windows->url;
    record["signature"] = windows->signature;
  } else {
    // Relies on the variant having two alternatives; with a third, std::get would throw here.
    const auto& android = std::get<AndroidPayload>(payload);
    record["kind"] = "android";
    record["url"] = android.url;
    record["sha256"] = android.sha256;
    record["size"] = android.size;
    record["versionCode"] = android.version_code;
  }
  return record;
}

JsonRecord to_json(const UpdateRelease& release) {
  JsonRecord record = JsonRecord::object();
  record["version"] = release.version;
  record["notes"] = release.notes;
  record["pubDate"] = or_null(release.pub_date);
  record["payload"] = to_json(release.payload);
  return record;
}

JsonRecord to_json(const UpdateStatus& status) {
  JsonRecord record = JsonRecord::object();
  record["supported"] = status.supported;
  record["platform"] = wire_name(status.platform);
  record["currentVersion"] = status.current_version;
  // Three states reach the reader: true, false and null when no choice is stored.
  record["auto"] = or_null(status.automatic);
  record["lastCheckMs"] = or_null(status.last_check_ms);
  record["host"] = or_null(status.host);
  record["found"] = status.found ? to_json(*status.found) : JsonRecord(nullptr);
  return record;
}

JsonRecord to_json(const UpdateCheckResult& result) {
  JsonRecord record = JsonRecord::object();
  if (const auto* skipped = std::get_if<CheckSkipped>(&result)) {
    record["result"] = "skipped";
    // A two-way choice: a new Reason would be written as "checked-recently" until it gets its own
    // case.
    record["reason"] = skipped->reason == CheckSkipped::Reason::not_enabled ? "not-enabled" : "checked-recently";
  } else if (const auto* current = std::get_if<CheckUpToDate>(&result)) {
    record["result"] = "upToDate";
    record["version"] = current->version;
  } else {
    record["result"] = "available";
    record["update"] = to_json(std::get<CheckAvailable>(result).update);
  }
  return record;
}

JsonRecord to_json(InstallResult result) {
  JsonRecord record = JsonRecord::object();
  // Likewise, every result other than installer_opened is written as "needsPermission".
  record["state"] = result == InstallResult::installer_opened ? "installerOpened" : "needsPermission";
  return record;
}

JsonRecord to_json(const UpdateProgress& progress) {
  JsonRecord record = JsonRecord::object();
  record["downloaded"] = progress.downloaded;
  record["total"] = progress.total;
  return record;
}

}  // namespace corvane::update
