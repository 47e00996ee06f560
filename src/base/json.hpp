#pragma once

// The strict JSON reader and the writers of the native records that are stored
// or received (sync's records, the update manifest and settings).
//
// Reading is strict. A repeated key anywhere, nesting deeper than
// kMaxJsonDepth, or text that is not JSON makes the whole document unreadable.
// Objects are read into sorted maps (the order of keys in the text does not
// matter to a reader), and numbers keep their kind: a whole number without a
// sign stays an exact unsigned 64-bit value, a negative one an exact signed
// value, and only a number with a fraction or an exponent (or one too large
// for 64 bits) becomes a double. The typed member readers then refuse a sign
// or a fraction where an unsigned integer is due.
//
// Writing keeps the key order the writer declared (nlohmann::ordered_json);
// callers insert maps from sorted containers, so map keys come out in byte
// order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane {

/// A document as the strict reader gives it: objects are sorted maps.
using JsonValue = nlohmann::json;
/// A document as writers build it: objects keep their insertion order.
using JsonRecord = nlohmann::ordered_json;

/// The deepest nesting of arrays and objects a document may have. The records
/// read here nest five levels at most; anything deeper is damage or an attack.
inline constexpr std::size_t kMaxJsonDepth = 32;

/// Parses `text` strictly (see above). The error text says what was wrong, for
/// diagnostics and tests; callers that read stored records treat any error as
/// "no record".
std::expected<JsonValue, std::string> parse_strict_json(std::string_view text);

/// Serialises `value` without any white space and without a trailing newline.
/// Fails with the serialiser's text (a string that is not UTF-8).
std::expected<std::string, std::string> write_compact_json(const JsonRecord& value);

/// Serialises `value` with two-space indentation and no trailing newline.
std::expected<std::string, std::string> write_indented_json(const JsonRecord& value);

/// Reads the members of one object by name and type. Every accessor records
/// the first fault (missing required key, wrong type); `error()` tells it.
/// Optional members read a missing key or null as none; a present value of
/// the wrong type is still a fault. Keys the record does not list are ignored.
class JsonObjectReader {
 public:
  /// `value` must outlive the reader. A value that is not an object is a fault.
  explicit JsonObjectReader(const JsonValue& value, std::string_view what = "record");

  /// The raw member, or nullptr when it is missing.
  const JsonValue* member(std::string_view key) const;

  std::string required_string(std::string_view key);
  bool required_bool(std::string_view key);
  std::uint64_t required_unsigned(std::string_view key);
  std::int64_t required_signed(std::string_view key);
  /// A required object (or array, with `required_array`), by reference; an
  /// empty value of that kind stands in after a fault.
  const JsonValue& required_object(std::string_view key);
  const JsonValue& required_array(std::string_view key);

  std::optional<std::string> optional_string(std::string_view key);
  std::optional<bool> optional_bool(std::string_view key);
  std::optional<std::uint64_t> optional_unsigned(std::string_view key);
  std::optional<std::int64_t> optional_signed(std::string_view key);
  /// nullptr when missing or null; a fault when present and not an object.
  const JsonValue* optional_object(std::string_view key);
  const JsonValue* optional_array(std::string_view key);

  /// Whether every read so far succeeded.
  bool ok() const { return !error_; }
  /// The first fault, e.g. "record: `state` is missing".
  const std::optional<std::string>& error() const { return error_; }

  /// Records a fault of the caller's own (a value that has the right JSON type
  /// but is out of range).
  void fail(std::string_view key, std::string_view problem);

 private:
  // The member, or nullptr when it is missing (a fault when `required`) or is
  // an optional member's null.
  const JsonValue* find(std::string_view key, bool required);
  // As find, and a fault (then nullptr) when the member is not of `kind`.
  const JsonValue* find_kind(std::string_view key, bool required, JsonValue::value_t kind, std::string_view problem);
  std::optional<std::uint64_t> find_unsigned(std::string_view key, bool required);
  std::optional<std::int64_t> find_signed(std::string_view key, bool required);
  const JsonValue& value_;
  std::string what_;
  std::optional<std::string> error_;
};

/// The exact unsigned value of a JSON number written without sign, fraction
/// or exponent; none for anything else.
std::optional<std::uint64_t> json_unsigned(const JsonValue& value);
/// The exact signed 64-bit value of a whole JSON number (with or without a
/// minus sign) that fits; none for fractions, exponents and anything else.
std::optional<std::int64_t> json_signed(const JsonValue& value);

}  // namespace corvane
