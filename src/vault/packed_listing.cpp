#include "vault/packed_listing.hpp"

#include <array>
#include <charconv>

namespace corvane {

namespace {

// A path's JSON string. Paths are valid UTF-8 (the listing leaves other names
// out): only quotes, backslashes and control characters need escaping.
void append_string(std::string& out, std::string_view text) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

// The shortest text that reads back as the same number.
template <typename Number>
void append_number(std::string& out, Number value) {
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), error == std::errc() ? end : digits.data());
}

}  // namespace

std::string packed_listing(const std::vector<FileEntry>& entries) {
  // Room for each entry's path and its numbers, so the text grows once or not at all.
  constexpr std::size_t kBytesBesidesPath = 56;
  std::size_t room = 2;
  for (const auto& entry : entries) room += entry.path.size() + kBytesBesidesPath;
  std::string out;
  out.reserve(room);
  out += '[';
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) out += ',';
    first = false;
    append_string(out, entry.path);
    out += entry.kind == EntryKind::dir ? ",1," : ",0,";
    append_number(out, entry.size);
    out += ',';
    append_number(out, entry.mtime_ms);
    out += ',';
    append_number(out, entry.ctime_ms);
  }
  out += ']';
  return out;
}

}  // namespace corvane
