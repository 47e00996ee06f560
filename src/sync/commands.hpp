#pragma once

// The eleven sync commands and the "sync://progress" event: the page's way to
// the sync service. Every refusal is a SyncError record, except the router's
// own refusal of a missing or mistyped argument.

#include <memory>

#include "commands/router.hpp"
#include "config/app_state.hpp"
#include "links/link_opener.hpp"
#include "sync/service.hpp"

namespace corvane::sync {

/// The event a running sync reports its progress on.
inline constexpr std::string_view kSyncProgressEvent = "sync://progress";
/// The folder dialog's title when joining a synced vault.
inline constexpr std::string_view kJoinVaultTitle = "Choose where to create the new vault";

/// Registers the sync commands on `router`. `opener` opens the sign-in page in
/// the system browser; folder dialogs use the installed folder picker.
void register_sync_commands(CommandRouter& router, std::shared_ptr<SyncService> service,
                            std::shared_ptr<AppState> vaults, std::shared_ptr<LinkOpener> opener);

}  // namespace corvane::sync
