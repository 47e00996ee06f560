#pragma once

// The failure of a sync run and of the cloud-copy operations it calls.

#include <cstdint>
#include <string>
#include <utility>

#include "sync/drive_types.hpp"
#include "vault/error.hpp"

namespace corvane::sync {

/// Why a sync run stopped: a cloud operation failed (`Remote`), a local file
/// operation failed where the run cannot go on (`Local`), the cloud copy is
/// unusable (`Message`, with the user's text), or another device wrote the
/// manifest while this run was writing it (`Busy`).
struct EngineError {
  enum class Kind : std::uint8_t { remote, local, message, busy };

  Kind kind = Kind::busy;
  DriveError drive;  // only for `remote`
  VaultError vault;  // only for `local`
  std::string text;  // only for `message`

  static EngineError remote(DriveError error) { return {Kind::remote, std::move(error), {}, {}}; }
  static EngineError local(VaultError error) { return {Kind::local, {}, std::move(error), {}}; }
  static EngineError message(std::string user_text) { return {Kind::message, {}, {}, std::move(user_text)}; }
  static EngineError busy() { return {Kind::busy, {}, {}, {}}; }

  bool operator==(const EngineError&) const = default;
};

}  // namespace corvane::sync
