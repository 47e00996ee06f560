#pragma once

// The error value of every vault operation. Native code never throws these
// across layers: functions that can fail answer std::expected<T, VaultError>.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

namespace corvane {

/// The closed set of vault error codes, in wire order.
enum class VaultErrorCode : std::uint8_t {
  not_found,
  exists,
  conflict,
  invalid_path,
  outside_vault,
  not_a_file,
  not_a_dir,
  permission,
  unsupported,
  io,
};

/// The string that goes on the wire ("NOT_FOUND", ...).
std::string_view wire_name(VaultErrorCode code);
/// The name the diagnostic text form uses ("NotFound", ...).
std::string_view diagnostic_name(VaultErrorCode code);

/// A vault failure: a code, the user's English text, and optionally the path it
/// concerns. An absent path and a present empty path are different: the empty
/// one stands for the vault root or for a path that must not be echoed.
struct VaultError {
  VaultErrorCode code = VaultErrorCode::io;
  std::string message;
  std::optional<std::string> path;

  VaultError() = default;
  VaultError(VaultErrorCode error_code, std::string text) : code(error_code), message(std::move(text)) {}
  VaultError(VaultErrorCode error_code, std::string text, std::string_view error_path)
      : code(error_code), message(std::move(text)), path(std::string(error_path)) {}

  /// Same as the three-argument constructor; reads better at call sites.
  static VaultError with_path(VaultErrorCode error_code, std::string text, std::string_view error_path) {
    return VaultError(error_code, std::move(text), error_path);
  }

  /// "NotFound: No such file (notes/a.md)" — for standard-error diagnostics only.
  std::string diagnostic_text() const;

  bool operator==(const VaultError&) const = default;
};

/// The wire record `{code, message[, path]}` in this key order.
nlohmann::ordered_json to_json(const VaultError& error);

/// Classes of errors the program raises itself, without a system error number.
enum class IoErrorClass {
  not_found,
  permission_denied,
  already_exists,
  not_a_directory,
  is_a_directory,
  directory_not_empty,
  storage_full,
  other,
};

/// Turns a system error number (errno) into the user's error, carrying `path`.
VaultError describe_io_error(int errno_value, std::string_view path);
/// Same for a std::error_code from the standard library (system or generic category).
VaultError describe_io_error(const std::error_code& error, std::string_view path);
/// Same for an error the program raised with a class of its own; `own_text` is
/// used only for the class `other` ("I/O error: " + own_text).
VaultError describe_io_error(IoErrorClass error_class, std::string_view own_text, std::string_view path);

}  // namespace corvane
