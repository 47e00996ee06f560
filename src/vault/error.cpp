/*
 * Maps failures to VaultError values and renders those as a JSON record or a diagnostic line. A
 * std::error_code from the system or generic category is reduced to its number and goes through
 * the errno table; one from another category keeps its own message. Several rows of that table,
 * and numbers it doesn't list, continue to the IoErrorClass overload, so these system failures
 * share their wording with errors the program raises itself. The functions keep no state, and the
 * given path is attached unchanged on every route.
 */
#include "vault/error.hpp"

#include <cerrno>
#include <cstring>

#include "base/unicode_text.hpp"

namespace corvane {

// The return after the switch serves only a value outside the enumerators, which then goes out as
// IO.
std::string_view wire_name(VaultErrorCode code) {
  switch (code) {
    case VaultErrorCode::not_found:
      return "NOT_FOUND";
    case VaultErrorCode::exists:
      return "EXISTS";
    case VaultErrorCode::conflict:
      return "CONFLICT";
    case VaultErrorCode::invalid_path:
      return "INVALID_PATH";
    case VaultErrorCode::outside_vault:
      return "OUTSIDE_VAULT";
    case VaultErrorCode::not_a_file:
      return "NOT_A_FILE";
    case VaultErrorCode::not_a_dir:
      return "NOT_A_DIR";
    case VaultErrorCode::permission:
      return "PERMISSION";
    case VaultErrorCode::unsupported:
      return "UNSUPPORTED";
    case VaultErrorCode::io:
      return "IO";
  }
  return "IO";
}

// Kept apart from the wire names, so rewording diagnostics leaves the wire format alone.
std::string_view diagnostic_name(VaultErrorCode code) {
  switch (code) {
    case VaultErrorCode::not_found:
      return "NotFound";
    case VaultErrorCode::exists:
      return "Exists";
    case VaultErrorCode::conflict:
      return "Conflict";
    case VaultErrorCode::invalid_path:
      return "InvalidPath";
    case VaultErrorCode::outside_vault:
      return "OutsideVault";
    case VaultErrorCode::not_a_file:
      return "NotAFile";
    case VaultErrorCode::not_a_dir:
      return "NotADir";
    case VaultErrorCode::permission:
      return "Permission";
    case VaultErrorCode::unsupported:
      return "Unsupported";
    case VaultErrorCode::io:
      return "Io";
  }
  return "Io";
}

// Tests whether a path is present, not whether it has text: an io error "The disk is full" with an
// empty path reads "Io: The disk is full ()". Message and path are copied byte for byte, without
// the UTF-8 repair of to_json.
std::string VaultError::diagnostic_text() const {
  std::string text(diagnostic_name(code));
  text += ": ";
  text += message;
  if (path) {
    text += " (";
    text += *path;
    text += ")";
  }
  return text;
}

// ordered_json keeps insertion order, so the order of the assignments below is the key order on
// the wire.
nlohmann::ordered_json to_json(const VaultError& error) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["code"] = wire_name(error.code);
  // A record that cannot be serialised would turn a refusal into a crash: texts
  // are made valid UTF-8 on the way out.
  record["message"] = to_valid_utf8(error.message);
  // An absent path leaves the key out; an empty one is written as "path": "", which keeps the two
  // cases distinct for the receiver.
  if (error.path) record["path"] = to_valid_utf8(*error.path);
  return record;
}

namespace {

std::string system_text(int errno_value) {
  char buffer[256];
  // The GNU strerror_r answers a pointer that may or may not be `buffer`.
  const char* text = ::strerror_r(errno_value, buffer, sizeof buffer);
  // Copied into a string here because `text` may point into `buffer`, which ends with this
  // function.
  std::string result = text != nullptr ? text : "Unknown error";
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

}  // namespace

// Example: EIO, number 5 on Linux, has no row of its own, so the default branch builds "<system
// text> (os error 5)" and the class `other` puts "I/O error: " in front.
VaultError describe_io_error(int errno_value, std::string_view path) {
  // Failures a user can meet get fixed wording; the system's own text is kept
  // only for the rest.
  switch (errno_value) {
    case EBUSY:
    case ETXTBSY:
      return VaultError(VaultErrorCode::io, "The file is in use by another program", path);
    case ENOSPC:
    case EDQUOT:
      return VaultError(VaultErrorCode::io, "The disk is full", path);
    case ENOTEMPTY:
      return VaultError(VaultErrorCode::io, "The directory is not empty", path);
    case ENAMETOOLONG:
      return VaultError(VaultErrorCode::invalid_path, "The path is too long", path);
    // Worded differently from IoErrorClass::not_a_directory: the system reports this number when a
    // folder was needed somewhere along the path, not just at its end.
    case ENOTDIR:
      return VaultError(VaultErrorCode::not_a_dir, "A path component is not a directory", path);
    case ENOENT:
      return describe_io_error(IoErrorClass::not_found, {}, path);
    case EACCES:
    case EPERM:
      return describe_io_error(IoErrorClass::permission_denied, {}, path);
    case EEXIST:
      return describe_io_error(IoErrorClass::already_exists, {}, path);
    case EISDIR:
      return describe_io_error(IoErrorClass::is_a_directory, {}, path);
    default:
      return describe_io_error(IoErrorClass::other,
                               system_text(errno_value) + " (os error " + std::to_string(errno_value) + ")", path);
  }
}

// Only these two categories number their errors like errno here; the same number from another
// category could mean something unrelated.
VaultError describe_io_error(const std::error_code& error, std::string_view path) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return describe_io_error(error.value(), path);
  }
  return describe_io_error(IoErrorClass::other, error.message(), path);
}

// The texts for a full disk and a non-empty folder are also written out in the errno table, so a
// change to one belongs in both.
VaultError describe_io_error(IoErrorClass error_class, std::string_view own_text, std::string_view path) {
  switch (error_class) {
    case IoErrorClass::not_found:
      return VaultError(VaultErrorCode::not_found, "No such file or directory", path);
    case IoErrorClass::permission_denied:
      return VaultError(VaultErrorCode::permission, "Permission denied", path);
    case IoErrorClass::already_exists:
      return VaultError(VaultErrorCode::exists, "Already exists", path);
    case IoErrorClass::not_a_directory:
      return VaultError(VaultErrorCode::not_a_dir, "Not a directory", path);
    case IoErrorClass::is_a_directory:
      return VaultError(VaultErrorCode::not_a_file, "Is a directory", path);
    case IoErrorClass::directory_not_empty:
      return VaultError(VaultErrorCode::io, "The directory is not empty", path);
    case IoErrorClass::storage_full:
      return VaultError(VaultErrorCode::io, "The disk is full", path);
    // Leaves the switch for the shared return below, the only place that reads `own_text`.
    case IoErrorClass::other:
      break;
  }
  return VaultError(VaultErrorCode::io, "I/O error: " + std::string(own_text), path);
}

}  // namespace corvane
