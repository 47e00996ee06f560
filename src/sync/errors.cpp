/*
 * Flattens the failure kinds of Drive, sign-in, the engine and the vault into one code and
 * sentence. An engine failure that wraps a Drive error is unwrapped and passed to the Drive
 * conversion, so the same Drive failure gets the same code and text whichever way it arrives.
 * Conditions with an outcome of their own get a fixed text, and the rest fall through to REMOTE
 * with the error's own text.
 */
#include "sync/errors.hpp"

namespace corvane::sync {

std::string_view wire_name(SyncErrorCode code) {
  switch (code) {
    case SyncErrorCode::not_configured:
      return "NOT_CONFIGURED";
    case SyncErrorCode::not_signed_in:
      return "NOT_SIGNED_IN";
    case SyncErrorCode::not_enabled:
      return "NOT_ENABLED";
    case SyncErrorCode::sign_in_expired:
      return "SIGN_IN_EXPIRED";
    case SyncErrorCode::cancelled:
      return "CANCELLED";
    case SyncErrorCode::offline:
      return "OFFLINE";
    case SyncErrorCode::quota_full:
      return "QUOTA_FULL";
    case SyncErrorCode::busy:
      return "BUSY";
    case SyncErrorCode::remote:
      return "REMOTE";
    case SyncErrorCode::local:
      return "LOCAL";
  }
  // Reached only by a value outside the enumeration, since the switch has no default and each
  // enumerator returns; such a value still gets a name from the closed list.
  return "LOCAL";
}

JsonRecord to_json(const SyncError& error) {
  return JsonRecord{{"code", std::string(wire_name(error.code))}, {"message", error.message}};
}

SyncError local_error(std::string text) { return SyncError(SyncErrorCode::local, std::move(text)); }

SyncError from_vault_error(const VaultError& error) { return local_error(error.message); }

SyncError drive_error_to_status(DriveError error) {
  switch (error.kind) {
    case DriveError::Kind::sign_in:
      return SyncError(SyncErrorCode::sign_in_expired, std::string(kSignInExpiredText));
    case DriveError::Kind::offline:
      return SyncError(SyncErrorCode::offline, std::string(kDriveOfflineText));
    case DriveError::Kind::quota_full:
      return SyncError(SyncErrorCode::quota_full, std::string(kQuotaFullText));
    // These three leave the switch for the shared REMOTE answer, where the prefix comes before the
    // error's own description.
    case DriveError::Kind::changed:
    case DriveError::Kind::gone:
    case DriveError::Kind::http:
      break;
  }
  return SyncError(SyncErrorCode::remote, std::string(kDriveProblemPrefix) + error.text());
}

SyncError sign_in_error_to_status(SignInError error) {
  switch (error.kind) {
    case SignInError::Kind::cancelled:
    // A timeout shares the code of a cancelled sign-in, so only the message tells the two apart.
    case SignInError::Kind::timed_out:
      return SyncError(SyncErrorCode::cancelled, error.text());
    case SignInError::Kind::expired:
      return SyncError(SyncErrorCode::sign_in_expired, std::string(kSignInExpiredText));
    case SignInError::Kind::transport:
      return SyncError(SyncErrorCode::offline, std::string(kSignInOfflineText));
    case SignInError::Kind::denied:
    case SignInError::Kind::unexpected:
    case SignInError::Kind::http:
      break;
  }
  return SyncError(SyncErrorCode::remote, error.text());
}

SyncError engine_error_to_status(EngineError error) {
  switch (error.kind) {
    case EngineError::Kind::remote:
      return drive_error_to_status(std::move(error.drive));
    case EngineError::Kind::local:
      // Unlike from_vault_error, this puts a prefix before the vault's message, because a run
      // touches files the user did not act on.
      return local_error(std::string(kLocalUpdatePrefix) + error.vault.message);
    case EngineError::Kind::message:
      return SyncError(SyncErrorCode::remote, std::move(error.text));
    case EngineError::Kind::busy:
      return SyncError(SyncErrorCode::busy, std::string(kOtherDeviceSyncingText));
  }
  return SyncError(SyncErrorCode::remote, std::move(error.text));
}

}  // namespace corvane::sync
