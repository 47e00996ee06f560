#pragma once

// Strict decoding of a command's named arguments. A missing key or a value of
// the wrong JSON type refuses the request with a text that names the key and
// the command; the command body never runs with a half-decoded argument list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command.hpp"

namespace corvane {

// The refusal the shell itself gives for an argument error (not a family record):
// the page sees it as a plain message.
CommandFailure argument_error(std::string_view command, std::string_view key, std::string_view problem);

// How a JSON value's type is named in argument refusals ("a string", "an integer" …).
std::string_view json_kind(const Json& value);

// A required argument. `T` is one of std::string, bool, double, std::int64_t,
// std::uint64_t, Json (any value).
template <typename T>
std::expected<T, CommandFailure> required_arg(const CommandRequest& request, std::string_view key);

// An optional argument: absent or null gives std::nullopt; a present value of the
// wrong type is still refused.
template <typename T>
std::expected<std::optional<T>, CommandFailure> optional_arg(const CommandRequest& request, std::string_view key);

}  // namespace corvane
