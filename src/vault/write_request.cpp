/*
 * Turns the loosely typed parts of a write request into checked values: an expectation from JSON
 * or a header, a path from percent-encoded text, and raw bytes from a JSON body. The decoders do
 * not call one another and answer a refusal through their return type, as an error text, a
 * VaultError or std::nullopt. The local helpers hold the finer rules: byte_value decides what
 * counts as a byte, invalid_type words the type errors, and is_decimal_number guards the header's
 * number before strtod_l sees it.
 */
#include "vault/write_request.hpp"

#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/percent_decoding.hpp"
#include "base/unicode_text.hpp"
#include "base/utf8.hpp"

namespace corvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits with an optional "." and fraction (at least one digit
// in all), and an optional exponent; nothing before or after.
bool is_decimal_number(std::string_view text) {
  // For a match, i must reach the end of the text: "-1.5e3" moves it to 1 after the sign, 4 after
  // the fraction and 6, the size, after the exponent.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  // Digits are counted on both sides of the point, so "5." and ".5" pass while "." and "+" do not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // A NUL inside the text also stops the scan short, so what passes here has none to cut strtod_l
  // off early.
  return i == text.size();
}

std::optional<int> byte_value(const nlohmann::ordered_json& element) {
  // Integers only: 1.0 and 1e0 arrive as floating-point values and are refused.
  if (element.is_number_unsigned()) {
    // Tested first because is_number_integer() is true for unsigned values too.
    const auto value = element.get<std::uint64_t>();
    if (value < 256) return static_cast<int>(value);
  } else if (element.is_number_integer()) {
    const auto value = element.get<std::int64_t>();
    if (value >= 0 && value < 256) return static_cast<int>(value);
  }
  return std::nullopt;
}

// How a value that has the wrong type is named in an argument error.
std::string describe_value(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
      return "string " + value.dump();
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::ordered_json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::ordered_json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::ordered_json::value_t::null:
      return "null";
    case nlohmann::ordered_json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string invalid_type(const nlohmann::ordered_json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

}  // namespace

std::expected<Expect, std::string> expect_from_json(const nlohmann::ordered_json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "internally tagged enum Expect"));
  const auto kind = value.find("kind");
  if (kind == value.end()) return std::unexpected(std::string("missing field `kind`"));
  if (!kind->is_string()) return std::unexpected(invalid_type(*kind, "variant identifier"));
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "any") return Expect::any();
  if (name == "absent") return Expect::absent();
  if (name != "mtime") {
    return std::unexpected("unknown variant `" + to_valid_utf8(name) + "`, expected one of `any`, `absent`, `mtime`");
  }
  const auto ms = value.find("ms");
  if (ms == value.end()) return std::unexpected(std::string("missing field `ms`"));
  // Whole numbers are accepted as well, so 5 becomes 5.0.
  if (!ms->is_number()) return std::unexpected(invalid_type(*ms, "f64"));
  return Expect::mtime(ms->get<double>());
}

std::optional<std::string> decode_path_header(std::string_view text) {
  auto decoded = percent_decode(text, PlusSign::literal);
  // "%FF" is a well-formed escape yet yields a byte that is not UTF-8, so this check has to follow
  // the decoding.
  if (!decoded || !is_valid_utf8(*decoded)) return std::nullopt;
  return decoded;
}

std::expected<Expect, VaultError> parse_expect_header(std::optional<std::string_view> value) {
  if (!value || value->empty() || *value == "any") return Expect::any();
  if (*value == "absent") return Expect::absent();
  const VaultError invalid(VaultErrorCode::invalid_path, "Invalid write expectation");
  // strtod_l alone would take "inf", "0x10" and leading spaces, and would stop quietly at trailing
  // text.
  if (!is_decimal_number(*value)) return std::unexpected(invalid);
  // strtod follows the C locale here whatever the process locale says.
  static const locale_t c_locale = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  // A string_view need not end in NUL, which strtod_l relies on.
  const std::string text(*value);
  const double ms = ::strtod_l(text.c_str(), nullptr, c_locale);
  // "1e999" fits the grammar but overflows to infinity.
  if (!std::isfinite(ms)) return std::unexpected(invalid);
  return Expect::mtime(ms);
}

// An empty array or object gives an empty string, not std::nullopt.
std::optional<std::string> body_as_bytes(const nlohmann::ordered_json& body) {
  std::string bytes;
  if (body.is_array()) {
    bytes.reserve(body.size());
    for (const auto& element : body) {
      const auto value = byte_value(element);
      if (!value) return std::nullopt;
      bytes += static_cast<char>(*value);
    }
    return bytes;
  }
  if (body.is_object()) {
    bytes.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
      // Finding "0" to size()-1 leaves no room for another name, and member order does not matter.
      // {"0":7,"2":9} has two members, so "1" is looked up and fails.
      const auto member = body.find(std::to_string(i));
      if (member == body.end()) return std::nullopt;
      const auto value = byte_value(*member);
      if (!value) return std::nullopt;
      bytes += static_cast<char>(*value);
    }
    return bytes;
  }
  return std::nullopt;
}

}  // namespace corvane
