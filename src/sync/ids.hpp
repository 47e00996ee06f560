#pragma once

// The identifiers of sync: vault ids (a local vault's `rootId` and a synced
// vault's cloud identity share one form) and device ids.

#include <string>
#include <string_view>

#include "sync/clock.hpp"

namespace corvane::sync {

/// Length of a vault id: "v" and 16 hexadecimal digits.
inline constexpr std::size_t kVaultIdLength = 17;

/// Whether `text` is "v" followed by exactly 16 lower-case hexadecimal digits,
/// compared byte by byte. Only such ids ever name a file or a cloud query.
bool is_valid_vault_id(std::string_view text);

/// A fresh sync vault id: "v" and 8 random bytes as lower-case hexadecimal, in
/// the order drawn.
std::string new_vault_id(RandomSource& random);

/// A fresh device id: "d" and the 16 digits of a fresh vault id.
std::string new_device_id(RandomSource& random);

}  // namespace corvane::sync
