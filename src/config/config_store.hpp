#pragma once

// The per-user application configuration, config.json in the data folder: a
// JSON object of a closed set of top-level sections that the page reads whole
// and patches section by section. The store never looks inside a section.

#include <array>
#include <cstddef>
#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vault/error.hpp"

namespace corvane {

struct AppState;

/// The sections config.json may hold, and no others.
inline constexpr std::array<std::string_view, 6> kConfigKeys = {"settings",  "ui",      "window",
                                                                "workspace", "plugins", "onboarding"};
/// The most one section may take, serialised compactly.
inline constexpr std::size_t kMaxConfigValueBytes = 512 * 1024;
/// The most config.json may take, read or written.
inline constexpr std::size_t kMaxConfigFileBytes = 2 * 1024 * 1024;

/// The configuration as a document with sorted keys at every level, the order
/// it is written in.
using ConfigDocument = nlohmann::json;

/// Reads config.json: a missing or unreadable file is an empty object; a
/// damaged or oversized one is moved aside (config.corrupt-<ms>.json) first.
/// Sections outside kConfigKeys are left out. Never fails.
ConfigDocument load_config(AppState& state);

/// load_config under the configuration lock.
ConfigDocument read_config_locked(AppState& state);

/// Moves a damaged config.json aside; answers the errno of a failure.
std::expected<void, int> set_aside_corrupt_config(AppState& state);

/// Checks `patch` (every key allowed, every value at most kMaxConfigValueBytes),
/// then under the lock merges it (null removes a section, anything else
/// replaces it whole), writes the file and answers the merged configuration.
/// A config.json that exists but cannot be read, or a damaged one that cannot be
/// moved aside, refuses the write: the user's configuration is never replaced
/// by one patch.
std::expected<ConfigDocument, VaultError> update_config(AppState& state, const nlohmann::ordered_json& patch);

}  // namespace corvane
