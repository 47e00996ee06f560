/*
 * Finds a named argument in the request, converts it strictly to the asked type, or builds the
 * refusal text. Both templates go the same way: find_arg locates the value, convert tries it, and
 * type_error names the found and the wanted kind. Their bodies are here and not in the header, so
 * the instantiations at the end decide which types callers can use.
 */
#include "commands/args.hpp"

#include <cstdint>
#include <limits>

namespace corvane {

std::string_view json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a floating-point number";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "an unsupported value";
  }
}

namespace {

template <typename T>
std::string_view expected_kind() {
  if constexpr (std::is_same_v<T, std::string>)
    return "a string";
  else if constexpr (std::is_same_v<T, bool>)
    return "a boolean";
  else if constexpr (std::is_same_v<T, double>)
    return "a number";
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return "a signed 64-bit integer";
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return "an unsigned 64-bit integer";
  else
    return "a JSON value";
}

// Converts one present, non-absent value; nothing when its type does not fit.
template <typename T>
std::optional<T> convert(const Json& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) return value.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    // Whole numbers count too: 3 is accepted as 3.0.
    if (value.is_number()) return value.get<double>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    // is_number_integer is also true for unsigned values, and the parser stores a literal without
    // a minus sign as unsigned. So -5 is taken here, while 5 goes through the range check below,
    // which refuses 9223372036854775808, one above the maximum.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
      const auto unsigned_value = value.get<std::uint64_t>();
      if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(unsigned_value);
    }
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // Takes a non-negative number that is stored as signed, such as one built from an int. A float
    // like 1.0 fits neither integer type.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
      return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// The pointer leads into request.args and holds only as long as that does. Null means absent; a
// key whose value is JSON null still gives a pointer, and the callers decide what that means.
const Json* find_arg(const CommandRequest& request, std::string_view key) {
  if (!request.args.is_object()) return nullptr;
  const auto found = request.args.find(key);
  return found == request.args.end() ? nullptr : &*found;
}

template <typename T>
CommandFailure type_error(const CommandRequest& request, std::string_view key, const Json& value) {
  return argument_error(
      request.name, key,
      "invalid type: " + std::string(json_kind(value)) + ", expected " + std::string(expected_kind<T>()));
}

}  // namespace

CommandFailure argument_error(std::string_view command, std::string_view key, std::string_view problem) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(problem);
  return CommandFailure{Json(std::move(text))};
}

template <typename T>
std::expected<T, CommandFailure> required_arg(const CommandRequest& request, std::string_view key) {
  const Json* value = find_arg(request, key);
  // A null counts as missing, except for Json, where it is a value like any other.
  if (value == nullptr || (value->is_null() && !std::is_same_v<T, Json>))
    return std::unexpected(argument_error(request.name, key, "missing required key " + std::string(key)));
  if (auto converted = convert<T>(*value)) return std::move(*converted);
  return std::unexpected(type_error<T>(request, key, *value));
}

template <typename T>
std::expected<std::optional<T>, CommandFailure> optional_arg(const CommandRequest& request, std::string_view key) {
  const Json* value = find_arg(request, key);
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  if (auto converted = convert<T>(*value)) return std::optional<T>{std::move(*converted)};
  return std::unexpected(type_error<T>(request, key, *value));
}

// A further type needs a line below, or its callers fail to link, and its own branches in convert
// and expected_kind.
#define CORVANE_ARG_TYPES(T)                                                                          \
  template std::expected<T, CommandFailure> required_arg<T>(const CommandRequest&, std::string_view); \
  template std::expected<std::optional<T>, CommandFailure> optional_arg<T>(const CommandRequest&, std::string_view);

CORVANE_ARG_TYPES(std::string)
CORVANE_ARG_TYPES(bool)
CORVANE_ARG_TYPES(double)
CORVANE_ARG_TYPES(std::int64_t)
CORVANE_ARG_TYPES(std::uint64_t)
CORVANE_ARG_TYPES(Json)

#undef CORVANE_ARG_TYPES

}  // namespace corvane
