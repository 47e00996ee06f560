#pragma once

// The commands by which the page gets at vaults: open a listed vault, pick or
// create a vault folder, close a vault, list and forget recent vaults.

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "commands/folder_picker.hpp"
#include "commands/router.hpp"
#include "config/app_state.hpp"
#include "vault/error.hpp"

namespace corvane {

/// The dialog titles of the two picking commands.
inline constexpr std::string_view kOpenFolderTitle = "Open a folder as a vault";
inline constexpr std::string_view kCreateVaultTitle = "Choose where to create the new vault";

/// The step every successful opening ends with: registers the folder and opens
/// it (without its reserved folder) to media URLs.
std::expected<VaultRoot, VaultError> open_vault_and_scope(AppState& state, const std::filesystem::path& folder);

/// Checks the name of a new vault: one folder name that the path rules accept
/// and that does not start with a dot.
std::expected<void, VaultError> check_vault_name(std::string_view name);

/// Creates the new vault folder `folder` (its parent must exist, it must not)
/// with an empty reserved folder inside. Errors carry `name`, or ".corvane".
std::expected<std::filesystem::path, VaultError> create_vault_folder(const std::filesystem::path& folder,
                                                                     std::string_view name);

/// The picking commands use the picker installed at the time of the request.
void register_vault_open_commands(CommandRouter& router, std::shared_ptr<AppState> state);

}  // namespace corvane
