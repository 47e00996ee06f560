#pragma once

// Reading one header line of an HTTP answer, as libcurl hands them over.

#include <optional>
#include <string_view>

namespace corvane {

/// A header line's name and value, each without the white space around it.
struct HttpHeaderField {
  std::string_view name;
  std::string_view value;
};

/// `text` without spaces and tabs at either end and without the line break at its end.
inline std::string_view trim_header_text(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

/// The line split at its first colon; none for a line without one (the status
/// line, the blank line that ends the head).
inline std::optional<HttpHeaderField> parse_header_line(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return HttpHeaderField{trim_header_text(line.substr(0, colon)), trim_header_text(line.substr(colon + 1))};
}

}  // namespace corvane
