#pragma once

// Registration of the vault area's commands: opening and closing vaults, the
// recent list, the nine file commands, the watcher and the application
// configuration. All of them answer refusals as vault error records.

#include <cstddef>
#include <memory>

#include "commands/folder_picker.hpp"
#include "commands/router.hpp"
#include "config/app_state.hpp"

namespace corvane {

/// The most paths one batched text read (vault_read_text with `paths`) may name.
inline constexpr std::size_t kMaxBatchReadPaths = 512;

/// Once the texts of a batched read reach this many bytes, the rest answer
/// null and the page reads them one by one: a batch answer stays small enough
/// to build and parse in one go, and large files go as single reads.
inline constexpr std::size_t kBatchReadTextBudget = 16u << 20;

/// A packed batched read (`packed: true`) answers binary: the byte count of a
/// JSON head (in this many bytes, least significant first), the head, then
/// the texts' bytes one after another. The head has one entry per path: the
/// byte count of its text, in the order the texts follow, or what the JSON
/// answer would hold in place of a text (an error entry, or null).
inline constexpr std::size_t kPackedHeadLengthBytes = 4;

/// Registers every command of the vault area on `router`, working on `state`,
/// and installs the media resolver over the state's media scope. The folder
/// dialogs are shown by the picker installed with set_folder_picker; in the
/// desktop build this installs the platform's dialog.
void register_vault_commands(CommandRouter& router, std::shared_ptr<AppState> state);

/// The nine file commands and the two watcher commands.
void register_vault_file_commands(CommandRouter& router, std::shared_ptr<AppState> state);

}  // namespace corvane
