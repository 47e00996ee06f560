#pragma once

// The one error record every sync command answers with: a code from a closed
// list the page can branch on, and a finished English sentence it shows as it
// is. The parts of sync fail with their own kinds; the conversions here turn
// each into the record.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "sync/drive_types.hpp"
#include "sync/engine_error.hpp"
#include "sync/sign_in_error.hpp"
#include "vault/error.hpp"

namespace corvane::sync {

/// The closed set of sync error codes, in wire order.
enum class SyncErrorCode : std::uint8_t {
  not_configured,
  not_signed_in,
  not_enabled,
  sign_in_expired,
  cancelled,
  offline,
  quota_full,
  busy,
  remote,
  local,
};

/// The name on the wire ("NOT_CONFIGURED", …); never a number.
std::string_view wire_name(SyncErrorCode code);

struct SyncError {
  SyncErrorCode code = SyncErrorCode::local;
  std::string message;

  SyncError() = default;
  SyncError(SyncErrorCode error_code, std::string text) : code(error_code), message(std::move(text)) {}

  bool operator==(const SyncError&) const = default;
};

/// `{"code": <name>, "message": <text>}`, in this order, nothing else.
JsonRecord to_json(const SyncError& error);

// The fixed texts of sync, by code.
inline constexpr std::string_view kNotConfiguredText = "Sync isn't set up in this build";
inline constexpr std::string_view kNotSignedInText = "Not signed in";
inline constexpr std::string_view kNotEnabledText = "Sync is off for this vault";
inline constexpr std::string_view kSignInExpiredText =
    "Your Google sign-in has expired. Sign in again to keep syncing.";
inline constexpr std::string_view kDriveOfflineText = "You're offline. Corvane will try again.";
inline constexpr std::string_view kSignInOfflineText = "Can't reach Google. Check your connection.";
inline constexpr std::string_view kQuotaFullText = "Your Google Drive storage is full.";
inline constexpr std::string_view kAlreadySyncingText = "Already syncing";
inline constexpr std::string_view kOtherDeviceSyncingText =
    "Another device is syncing right now. Corvane will try again.";
inline constexpr std::string_view kUnknownSyncedVaultText = "Unknown synced vault";
inline constexpr std::string_view kNotAllDeletedText = "Some synced files could not be deleted. Try again.";
inline constexpr std::string_view kDriveProblemPrefix = "Google Drive problem: ";
inline constexpr std::string_view kLocalUpdatePrefix = "Couldn't update a file on this device: ";
inline constexpr std::string_view kStartSignInPrefix = "Couldn't start sign-in: ";
inline constexpr std::string_view kOpenBrowserPrefix = "Couldn't open the browser: ";
inline constexpr std::string_view kSaveSignInPrefix = "Couldn't save the sign-in securely: ";
inline constexpr std::string_view kReadSecretPrefix = "Couldn't read the secure credential store: ";
inline constexpr std::string_view kRemoveSignInPrefix = "Couldn't remove the sign-in from this device: ";
inline constexpr std::string_view kVaultNameRuleText =
    "A vault name must be a single folder name that does not start with a dot";

/// A failure on this device with `text` as its message.
SyncError local_error(std::string text);
/// A vault failure: LOCAL with its message only (code and path dropped).
SyncError from_vault_error(const VaultError& error);

SyncError drive_error_to_status(DriveError error);
SyncError sign_in_error_to_status(SignInError error);
SyncError engine_error_to_status(EngineError error);

}  // namespace corvane::sync
