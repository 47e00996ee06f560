/*
 * Reduces the build's update address to scheme, host and port, and holds request addresses against
 * that triple. Both directions go through parse_authority, so hosts are compared in lower case and
 * an omitted port as its default number. update_origin builds addresses from the same triple;
 * guard_update_url is the check they are meant to pass before use.
 */
#include "update/origin.hpp"

#include <algorithm>
#include <charconv>

#include "base/ascii.hpp"
#include "base/unicode_text.hpp"

namespace corvane::update {

namespace {

constexpr std::string_view kHttpsPrefix = "https://";
constexpr std::string_view kHttpPrefix = "http://";

UpdateError no_valid_address() { return UpdateError(UpdateErrorCode::unsupported, std::string(kNoValidAddressText)); }

// Anything but "http" gets 443; parse_update_base produces only "http" and "https".
std::uint16_t default_port(std::string_view scheme) { return scheme == "http" ? kHttpDefaultPort : kHttpsDefaultPort; }

}  // namespace

std::optional<Authority> parse_authority(std::string_view authority, std::uint16_t port) {
  // Refusing "@" keeps user information out, so the text before it can't be mistaken for the host.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  // The last colon splits off the port, and the default passed in is then replaced. "host:" is
  // refused for its empty port. In "[::1]:80" the port parses, but the brackets fail the character
  // check below.
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // 65535 passes and 65536 does not; a number too big for unsigned already fails in from_chars.
    if (error != std::errc() || end != digits.data() + digits.size() || value > UINT16_MAX) return std::nullopt;
    port = static_cast<std::uint16_t>(value);
    host = authority.substr(0, colon);
  }
  std::string lower = ascii_lower(std::string(host));
  if (lower.empty() || lower.size() > kMaxHostChars || lower.front() == '.' || lower.back() == '.' ||
      lower.find("..") != std::string::npos) {
    return std::nullopt;
  }
  const bool allowed = std::all_of(lower.begin(), lower.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
  if (!allowed) return std::nullopt;
  return Authority{std::move(lower), port};
}

std::expected<UpdateOrigin, UpdateError> parse_update_base(std::string_view address, bool allow_local_http) {
  if (!is_clean_address_text(address, "\\")) return std::unexpected(no_valid_address());
  if (address.ends_with('/')) address.remove_suffix(1);
  std::string scheme;
  // The prefixes are case-sensitive here, unlike in guard_update_url.
  if (address.starts_with(kHttpsPrefix)) {
    scheme = "https";
    address.remove_prefix(kHttpsPrefix.size());
  } else if (address.starts_with(kHttpPrefix)) {
    scheme = "http";
    address.remove_prefix(kHttpPrefix.size());
  } else {
    return std::unexpected(no_valid_address());
  }
  if (address.find_first_of("/?#") != std::string_view::npos) return std::unexpected(no_valid_address());
  auto authority = parse_authority(address, default_port(scheme));
  if (!authority) return std::unexpected(no_valid_address());
  // Plain http needs both the caller's permission and a local host name; the port is free.
  if (scheme == "http" && !(allow_local_http && (authority->host == "localhost" || authority->host == "127.0.0.1"))) {
    return std::unexpected(no_valid_address());
  }
  return UpdateOrigin{std::move(authority->host), std::move(scheme), authority->port};
}

std::string update_origin(const UpdateOrigin& origin, std::string_view path) {
  std::string text = origin.scheme + "://" + origin.host;
  if (origin.port != default_port(origin.scheme)) text += ":" + std::to_string(origin.port);
  text += path;
  return text;
}

UpdateError blocked_update_url_error(std::string_view address) {
  return UpdateError(UpdateErrorCode::blocked,
                     std::string(kBlockedPrefix) + lossy_utf8_prefix(address, kBlockedUrlChars));
}

std::expected<void, UpdateError> guard_update_url(const UpdateOrigin& origin, std::string_view address) {
  // Reports the whole address, which is why the code below cuts a separate view.
  const auto refuse = [&] { return std::unexpected(blocked_update_url_error(address)); };
  if (address.size() > kMaxUpdateUrlBytes || !is_clean_address_text(address, "#?\\")) return refuse();
  const std::string prefix = origin.scheme + "://";
  if (!starts_with_ignoring_ascii_case(address, prefix)) return refuse();
  const std::string_view rest = address.substr(prefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return refuse();
  const auto authority = parse_authority(rest.substr(0, slash), default_port(origin.scheme));
  if (!authority || authority->host != origin.host || authority->port != origin.port) return refuse();
  return {};
}

}  // namespace corvane::update
