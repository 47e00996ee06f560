/*
 * Turns failures from Drive, the sign-in, the sync engine and the vault into SyncError records and
 * compares the JSON text of each with a fixed string. The first test runs a table of failures
 * through wire(), so code, wording and key order are all pinned; the second ties the numeric value
 * of each code to its name.
 */
#include "sync/errors.hpp"

#include <gtest/gtest.h>

namespace corvane::sync {
namespace {

std::string wire(const SyncError& error) { return *write_compact_json(to_json(error)); }

TEST(SyncErrors, EachFailureKindBecomesOneRecord) {
  // Several causes may share a code and differ in text: a cancelled and a timed-out sign-in are
  // both CANCELLED. Details such as "timed out" or a blocked address don't reach the OFFLINE
  // messages, while an HTTP error keeps its status and text. A Drive error wrapped by the engine
  // gives the same record as a bare one. A vault error gets a prefix when it comes through the
  // engine and none through from_vault_error, which also leaves out the path.
  const struct {
    SyncError error;
    // The raw strings need the delimiter j because the text (access_denied)" contains the pair
    // that would end a plain raw string.
    std::string expected;
  } cases[] = {
      {drive_error_to_status(DriveError::http(500, "Backend Error")),
       R"j({"code":"REMOTE","message":"Google Drive problem: Google Drive answered 500: Backend Error"})j"},
      {drive_error_to_status(DriveError::offline("network error: timed out")),
       R"j({"code":"OFFLINE","message":"You're offline. Corvane will try again."})j"},
      {drive_error_to_status(DriveError{DriveError::Kind::sign_in, 0, "Google no longer accepts this sign-in"}),
       R"j({"code":"SIGN_IN_EXPIRED","message":"Your Google sign-in has expired. Sign in again to keep syncing."})j"},
      {drive_error_to_status(DriveError{DriveError::Kind::quota_full, 0, ""}),
       R"j({"code":"QUOTA_FULL","message":"Your Google Drive storage is full."})j"},
      {drive_error_to_status(DriveError::changed()),
       R"j({"code":"REMOTE","message":"Google Drive problem: the file changed on Google Drive in the meantime"})j"},
      {drive_error_to_status(DriveError::gone()),
       R"j({"code":"REMOTE","message":"Google Drive problem: the file is no longer on Google Drive"})j"},
      {sign_in_error_to_status(SignInError::transport(TransportError::network("timed out"))),
       R"j({"code":"OFFLINE","message":"Can't reach Google. Check your connection."})j"},
      {sign_in_error_to_status(SignInError::transport(TransportError::blocked("https://x"))),
       R"j({"code":"OFFLINE","message":"Can't reach Google. Check your connection."})j"},
      {sign_in_error_to_status(SignInError::cancelled()),
       R"j({"code":"CANCELLED","message":"Sign-in was cancelled"})j"},
      {sign_in_error_to_status(SignInError::timed_out()), R"j({"code":"CANCELLED","message":"Sign-in timed out"})j"},
      {sign_in_error_to_status(SignInError::expired()),
       R"j({"code":"SIGN_IN_EXPIRED","message":"Your Google sign-in has expired. Sign in again to keep syncing."})j"},
      {sign_in_error_to_status(SignInError::denied("access_denied")),
       R"j({"code":"REMOTE","message":"Google did not grant access (access_denied)"})j"},
      {sign_in_error_to_status(SignInError::unexpected("token response is not JSON")),
       R"j({"code":"REMOTE","message":"Unexpected sign-in response: token response is not JSON"})j"},
      {sign_in_error_to_status(SignInError::http(400, "invalid_client")),
       R"j({"code":"REMOTE","message":"Google answered 400: invalid_client"})j"},
      {engine_error_to_status(EngineError::local(VaultError(VaultErrorCode::io, "The disk is full"))),
       R"j({"code":"LOCAL","message":"Couldn't update a file on this device: The disk is full"})j"},
      {engine_error_to_status(EngineError::remote(DriveError::offline("x"))),
       R"j({"code":"OFFLINE","message":"You're offline. Corvane will try again."})j"},
      {engine_error_to_status(EngineError::message("the sync manifest belongs to another vault")),
       R"j({"code":"REMOTE","message":"the sync manifest belongs to another vault"})j"},
      {engine_error_to_status(EngineError::busy()),
       R"j({"code":"BUSY","message":"Another device is syncing right now. Corvane will try again."})j"},
      {from_vault_error(VaultError::with_path(VaultErrorCode::not_found, "No such file", "notes/a.md")),
       R"j({"code":"LOCAL","message":"No such file"})j"},
      {SyncError(SyncErrorCode::not_configured, std::string(kNotConfiguredText)),
       R"j({"code":"NOT_CONFIGURED","message":"Sync isn't set up in this build"})j"},
  };
  // EXPECT_EQ doesn't stop at a mismatch, so one run shows all the records that differ.
  for (const auto& c : cases) EXPECT_EQ(wire(c.error), c.expected);
}

TEST(SyncErrors, CodesGoOnTheWireByName) {
  // The position is the numeric value of the code: 0 is NOT_CONFIGURED and 9 is LOCAL. Inserting
  // or reordering enumerators shifts the pairs and fails here; a code added at the end isn't
  // covered until its name is added too.
  const char* names[] = {"NOT_CONFIGURED", "NOT_SIGNED_IN", "NOT_ENABLED", "SIGN_IN_EXPIRED", "CANCELLED",
                         "OFFLINE",        "QUOTA_FULL",    "BUSY",        "REMOTE",          "LOCAL"};
  for (std::uint8_t code = 0; code < std::size(names); ++code) {
    EXPECT_EQ(wire_name(static_cast<SyncErrorCode>(code)), names[code]);
  }
}

}  // namespace
}  // namespace corvane::sync
