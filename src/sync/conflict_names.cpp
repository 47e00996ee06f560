/*
 * Builds the path of a conflict copy from the original path, a device label and a local time. The
 * label is first reduced to characters that cannot split a path, and both texts then go between
 * the stem and the extension, so the copy keeps its file type. Nothing here looks at the disk; the
 * attempt number gives a caller further names when one is taken.
 */
#include "sync/conflict_names.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

#include <locale.h>
#include <wctype.h>

#include "base/utf8.hpp"

namespace corvane::sync {

namespace {

constexpr std::size_t kMaxLabelCharacters = 40;
constexpr std::string_view kUnknownDevice = "another device";

// Letters and digits of every script, classified by the C library's UTF-8
// locale (made once; its classification does not depend on the process locale).
bool is_letter_or_digit(char32_t code_point) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (code_point < 0x80) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
           (code_point >= '0' && code_point <= '9');
  }
  // Without that locale, only ASCII letters and digits count.
  return utf8 != static_cast<locale_t>(nullptr) && iswalnum_l(static_cast<wint_t>(code_point), utf8) != 0;
}

std::string_view trim(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string device_label(const std::map<std::string, std::string>& devices, std::string_view device_id) {
  const auto found = devices.find(std::string(device_id));
  if (found == devices.end()) return std::string(kUnknownDevice);
  const std::string& name = found->second;
  std::string kept;
  std::size_t count = 0;
  for (std::size_t at = 0; at < name.size() && count < kMaxLabelCharacters;) {
    const auto decoded = decode_utf8_at(name, at);
    if (!decoded) {
      // Skips a single byte, so decoding picks up again at the next valid character.
      ++at;
      continue;
    }
    const char32_t c = decoded->code_point;
    // Slashes, colons and control characters are dropped, not replaced: "Lab/PC: 2" becomes "LabPC
    // 2".
    if (c == ' ' || c == '-' || c == '.' || c == '_' || is_letter_or_digit(c)) {
      kept.append(name, at, decoded->length);
      // Counts characters, not bytes, so 40 kept letters may take more than 40 bytes.
      ++count;
    }
    at += decoded->length;
  }
  // Only spaces remain as white space after the filter.
  const std::string_view label = trim(trim(trim(kept, ' '), '.'), ' ');
  // The second trim of spaces catches those the dots had shielded: ". Lab ." becomes " Lab " and
  // then "Lab". A name like "..." leaves nothing.
  if (label.empty()) return std::string(kUnknownDevice);
  return std::string(label);
}

std::string format_date_label(int year, int month, int day, int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d", year, month, day, hour, minute);
  return text;
}

std::string conflict_copy_path(std::string_view path, std::string_view label, std::string_view date_label,
                               int attempt) {
  const std::size_t slash = path.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  // A leading dot starts no extension, so ".profile" is all stem. Only the last dot splits:
  // "a.tar.gz" has the stem "a.tar".
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? file.substr(0, dot) : file;
  std::string suffix;
  // The first attempt has no number; the second ends in ") 2" before the extension.
  if (attempt >= 2) suffix.append(" ").append(std::to_string(attempt));

  std::string name(stem);
  name.append(" (conflict, ").append(label).append(", ").append(date_label).append(")").append(suffix);
  if (has_extension) name.append(".").append(file.substr(dot + 1));
  if (slash == std::string_view::npos) return name;
  return std::string(parent) + "/" + name;
}

}  // namespace corvane::sync
