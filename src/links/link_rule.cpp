#include "links/link_rule.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

namespace {

// Decodes UTF-8 into code points; nothing when the bytes are not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
      minimum = 0x10000;
    } else
      return std::nullopt;
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    out.push_back(value);
    i += length;
  }
  return out;
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool starts_with_ascii_insensitive(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

VaultError refused(std::string text) { return VaultError(VaultErrorCode::invalid_path, std::move(text)); }

}  // namespace

std::expected<std::string, VaultError> validate_external_link(std::string_view url) {
  const auto code_points = decode_utf8(url);
  // Text that is not UTF-8 cannot be a link the user meant.
  if (!code_points || url.size() > kMaxExternalLinkBytes) return std::unexpected(refused("Invalid link"));
  bool only_spaces = true;
  for (const char32_t c : *code_points) {
    if (!is_unicode_space(c)) only_spaces = false;
  }
  if (only_spaces) return std::unexpected(refused("Invalid link"));
  for (const char32_t c : *code_points) {
    if (is_unicode_space(c) || is_control(c)) {
      return std::unexpected(refused("Links must not contain whitespace or control characters"));
    }
  }
  constexpr std::string_view https = "https://";
  constexpr std::string_view mailto = "mailto:";
  if (starts_with_ascii_insensitive(url, https)) {
    const std::string_view rest = url.substr(https.size());
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.find('@') != std::string_view::npos || host.front() == '.' || host.front() == ':') {
      return std::unexpected(refused("Invalid https link"));
    }
    return std::string(url);
  }
  if (starts_with_ascii_insensitive(url, mailto)) {
    const std::string_view rest = url.substr(mailto.size());
    if (rest.empty() || rest.front() == '?') return std::unexpected(refused("Invalid mailto link"));
    return std::string(url);
  }
  return std::unexpected(refused("Only https and mailto links can be opened"));
}

}  // namespace corvane
