#pragma once

// Reading a whole number written in decimal, as protocols and file formats
// write them.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace corvane {

/// `text` read whole as an unsigned 64-bit decimal number: digits only, no
/// sign, space or fraction; none for anything else or a value over 64 bits.
inline std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace corvane
