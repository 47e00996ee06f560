#pragma once

// The update host: the one origin every request of the updater may go to.
// The build's update address becomes an UpdateOrigin once; every request
// address is checked against it before anything leaves the machine.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/errors.hpp"

namespace corvane::update {

struct UpdateOrigin {
  std::string host;    // ASCII lower case
  std::string scheme;  // "https", or "http" for a local test host only
  std::uint16_t port = 0;

  bool operator==(const UpdateOrigin&) const = default;
};

struct Authority {
  std::string host;
  std::uint16_t port = 0;
};

inline constexpr std::uint16_t kHttpsDefaultPort = 443;
inline constexpr std::uint16_t kHttpDefaultPort = 80;
/// The longest request address the guard lets through, in bytes.
inline constexpr std::size_t kMaxUpdateUrlBytes = 2048;
/// How many characters of a refused address its message carries.
inline constexpr std::size_t kBlockedUrlChars = 120;
/// The longest host name.
inline constexpr std::size_t kMaxHostChars = 253;

/// The build's address as an origin: an "https://" (or, with
/// `allow_local_http`, an "http://" to localhost or 127.0.0.1) address with
/// no path, query or fragment; one trailing "/" is allowed. Anything else is
/// UNSUPPORTED "This build has no valid update address".
std::expected<UpdateOrigin, UpdateError> parse_update_base(std::string_view address, bool allow_local_http);

/// Host and port of an authority without user information; the host in ASCII
/// lower case, 1–253 characters of a–z, 0–9, "-" and ".", not starting or
/// ending with "." and without "..". None when refused.
std::optional<Authority> parse_authority(std::string_view authority, std::uint16_t default_port);

/// The scheme, "://", the host, ":port" only when it is not the scheme's
/// default, then `path`.
std::string update_origin(const UpdateOrigin& origin, std::string_view path);

/// Accepts an address only when it names the origin's scheme, host and port
/// and carries no query, fragment, white space, control character or
/// backslash; otherwise BLOCKED (blocked_update_url_error).
std::expected<void, UpdateError> guard_update_url(const UpdateOrigin& origin, std::string_view address);

/// BLOCKED "Blocked a request outside the update host: <first 120 characters>".
UpdateError blocked_update_url_error(std::string_view address);

}  // namespace corvane::update
