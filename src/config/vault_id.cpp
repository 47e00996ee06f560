/*
 * Turns a canonical folder path into the text people see and into the id that stands for it, with
 * no shared state. display_path makes the text first; vault_id_for_path and vault_name both take
 * that text, so an id can be worked out again later from stored text alone. strip_verbatim_prefix
 * removes the prefix only when the rest passes is_plain_windows_name component by component, and
 * on any doubt hands its input back unchanged.
 */
#include "config/vault_id.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/unicode_text.hpp"
#include "base/utf8.hpp"
#include "vault/unicode_case.hpp"

namespace corvane {

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// The longest path the classic drive form allows, prefix included.
constexpr std::size_t kMaxPlainPathUnits = 260;
constexpr std::size_t kMaxNameUnits = 255;
constexpr std::string_view kVerbatimPrefix = "\\\\?\\";

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char byte : bytes) {
    // The cast matters: a signed char would be sign-extended, and a byte from 0x80 up would then
    // change the upper bits and so the id. Overflow in the multiplication wraps modulo 2^64, as
    // the hash needs.
    hash ^= static_cast<unsigned char>(byte);
    hash *= kFnvPrime;
  }
  return hash;
}

// UTF-16 code units of valid UTF-8 text: one per code point, two above U+FFFF.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += 1;  // a lead byte starts a code point
    if ((byte & 0xF8) == 0xF0) units += 1;  // four-byte sequences need a surrogate pair
  }
  return units;
}

bool is_plain_windows_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || utf16_units(name) > kMaxNameUnits) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return false;
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        return false;
      default:
        break;
    }
  }
  // Windows drops trailing spaces and dots from a path without the prefix, so `notes.` would come
  // to mean `notes`.
  if (name.back() == ' ' || name.back() == '.') return false;
  // The device-name test of this rule looks at the part before the last dot,
  // with trailing spaces and dots removed.
  std::string stem(name.substr(0, name.rfind('.') == std::string_view::npos ? name.size() : name.rfind('.')));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  // `CON .txt` has the stem `CON `, which is trimmed and lower-cased to `con` and refused below.
  std::string lower;
  for (const char c : stem) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (const char* device : {"con", "prn", "aux", "nul"}) {
    if (lower == device) return false;
  }
  if (lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
      lower[3] <= '9') {
    return false;
  }
  return true;
}

}  // namespace

std::string vault_id_for_path(std::string_view display, PathCase path_case) {
  const std::uint64_t hash = path_case == PathCase::insensitive ? fnv1a(unicode_lower(display)) : fnv1a(display);
  // One `v`, 16 digits and the closing NUL make 18; the zero padding keeps every id 17 characters
  // long.
  char text[18];
  std::snprintf(text, sizeof text, "v%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string display_path(const std::filesystem::path& canonical) { return to_valid_utf8(canonical.native()); }

std::string strip_verbatim_prefix(std::string_view canonical) {
  // utf16_units counts correctly only on valid UTF-8, hence the check before anything is measured.
  if (!canonical.starts_with(kVerbatimPrefix) || !is_valid_utf8(canonical)) return std::string(canonical);
  const std::string_view rest = canonical.substr(kVerbatimPrefix.size());
  const bool drive = rest.size() >= 2 && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) &&
                     rest[1] == ':' && (rest.size() == 2 || rest[2] == '\\');
  if (!drive) return std::string(canonical);
  if (utf16_units(canonical) > kMaxPlainPathUnits) return std::string(canonical);
  // Skips `C:\`, so a bare `C:` or `C:\` has no component to test and passes. In `C:\a\\b` the
  // second component is empty and the prefix stays.
  std::size_t start = 3;
  while (start < rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    if (!is_plain_windows_name(rest.substr(start, end - start))) return std::string(canonical);
    start = end + 1;
  }
  return std::string(rest);
}

std::string vault_name(const std::filesystem::path& canonical, std::string_view display) {
  const auto last = canonical.filename();
  if (last.empty()) return std::string(display);
  return to_valid_utf8(last.native());
}

}  // namespace corvane
