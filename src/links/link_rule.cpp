/*
 * Checks a link in stages and stops at the first refusal: encoding and size, blankness, forbidden
 * characters, then the scheme and a short look at what follows it. The text is never rewritten, so
 * a caller that gets a value back holds exactly the bytes that were checked.
 */
#include "links/link_rule.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace corvane {

namespace {

// Decodes UTF-8 into code points; nothing when the bytes are not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8_at(text, i);
    if (!decoded) return std::nullopt;
    out.push_back(decoded->code_point);
    i += decoded->length;
  }
  return out;
}

VaultError refused(std::string text) { return VaultError(VaultErrorCode::invalid_path, std::move(text)); }

}  // namespace

std::expected<std::string, VaultError> validate_external_link(std::string_view url) {
  const auto code_points = decode_utf8(url);
  // Text that is not UTF-8 cannot be a link the user meant.
  if (!code_points || url.size() > kMaxExternalLinkBytes) return std::unexpected(refused("Invalid link"));
  // Stays true for an empty link too, since the loop has nothing to look at. Testing blankness
  // first gives " " the text "Invalid link" rather than the one about whitespace.
  bool only_spaces = true;
  for (const char32_t c : *code_points) {
    if (!is_unicode_white_space(c)) only_spaces = false;
  }
  if (only_spaces) return std::unexpected(refused("Invalid link"));
  for (const char32_t c : *code_points) {
    if (is_unicode_white_space(c) || is_control_character(c)) {
      return std::unexpected(refused("Links must not contain whitespace or control characters"));
    }
  }
  constexpr std::string_view https = "https://";
  constexpr std::string_view mailto = "mailto:";
  if (starts_with_ignoring_ascii_case(url, https)) {
    const std::string_view rest = url.substr(https.size());
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.find('@') != std::string_view::npos || host.front() == '.' || host.front() == ':') {
      return std::unexpected(refused("Invalid https link"));
    }
    return std::string(url);
  }
  if (starts_with_ignoring_ascii_case(url, mailto)) {
    const std::string_view rest = url.substr(mailto.size());
    // "mailto:?subject=x" is refused because it names no recipient.
    if (rest.empty() || rest.front() == '?') return std::unexpected(refused("Invalid mailto link"));
    return std::string(url);
  }
  return std::unexpected(refused("Only https and mailto links can be opened"));
}

}  // namespace corvane
