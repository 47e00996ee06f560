#pragma once

// How the vault area's command bodies turn their outcomes into replies.

#include <expected>
#include <utility>

#include "commands/command.hpp"
#include "vault/error.hpp"

namespace corvane {

/// The refusal carrying a vault error record.
inline CommandFailure refuse(const VaultError& error) { return CommandFailure{to_json(error)}; }

inline CommandResult refused(const VaultError& error) { return std::unexpected(refuse(error)); }

/// JSON answer of a vault outcome, or its error record.
template <typename T, typename ToJson>
CommandResult reply_with(std::expected<T, VaultError> outcome, ToJson&& to_json_value) {
  if (!outcome) return refused(outcome.error());
  return CommandReply::of_json(std::forward<ToJson>(to_json_value)(*outcome));
}

}  // namespace corvane
