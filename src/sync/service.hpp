#pragma once

// SyncService: the one long-lived object behind every sync command. It owns
// the state folder, this device's name, the build's sign-in client settings,
// the secure store of the refresh token and the transport factory; it signs
// in and out, keeps the shared token source, and makes sure one vault is
// never synced twice at the same time.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sync/clock.hpp"
#include "sync/drive.hpp"
#include "sync/engine.hpp"
#include "sync/errors.hpp"
#include "sync/net.hpp"
#include "sync/oauth.hpp"
#include "sync/secret_store.hpp"
#include "sync/store.hpp"

namespace corvane::sync {

/// The key the refresh token is stored under.
inline constexpr std::string_view kRefreshTokenKey = "google-refresh-token";
/// The state folder's name inside the data folder.
inline constexpr std::string_view kSyncStateFolder = "sync";

/// Makes a new transport with its own connection pool.
using TransportFactory = std::function<std::shared_ptr<HttpTransport>()>;

/// The account's status as the page sees it.
struct AccountStatus {
  bool configured = false;
  bool signed_in = false;
  std::optional<std::string> email;
  std::string device_name;

  bool operator==(const AccountStatus&) const = default;
};

/// `{configured, signedIn, email, deviceName}`
JsonRecord to_json(const AccountStatus& status);

/// A vault's sync status as the page sees it.
struct VaultSyncStatus {
  bool enabled = false;
  bool syncing = false;
  std::optional<std::uint64_t> last_sync_ms;
  std::optional<std::string> last_error;
  std::vector<std::string> conflicts;
  std::vector<std::string> too_large;
  ScopeOptions scope;
  std::optional<std::string> sync_vault_id;

  bool operator==(const VaultSyncStatus&) const = default;
};

/// All eight keys, absent values as null.
JsonRecord to_json(const VaultSyncStatus& status);

/// One synced vault found in the account's Drive.
struct RemoteVaultInfo {
  std::string sync_vault_id;
  std::string name;
  std::uint64_t files = 0;  // manifest entries that are not deletion markers
  std::uint64_t updated_ms = 0;

  bool operator==(const RemoteVaultInfo&) const = default;
};

JsonRecord to_json(const RemoteVaultInfo& info);

/// How many runs a sync makes while another device keeps winning the manifest.
inline constexpr int kMaxSyncRuns = 5;
/// How many rounds deleting everything lists and deletes.
inline constexpr int kDeleteEverythingRounds = 3;

class SyncService {
 public:
  SyncService(const std::filesystem::path& data_folder, std::optional<OAuthClientConfig> client,
              std::shared_ptr<SecretStore> secrets, TransportFactory transports, std::string device_name,
              std::shared_ptr<Clock> clock = system_clock(), std::shared_ptr<RandomSource> random = system_random());

  const std::filesystem::path& state_folder() const { return state_folder_; }
  bool configured() const { return client_.has_value(); }
  Clock& clock() { return *clock_; }
  const std::shared_ptr<Clock>& shared_clock() const { return clock_; }
  const std::shared_ptr<RandomSource>& random() const { return random_; }

  // Sign-in, tokens and account.

  /// Signs in through `browser`: PKCE authorization, the code exchange, and
  /// the refresh token into the secure store.
  std::expected<AccountStatus, SyncError> sign_in(SignInBrowser& browser);
  /// Ends every sign-in waiting for the browser at its next poll.
  void cancel_sign_in() { cancel_.store(true); }
  /// Revokes the refresh token when possible, then forgets the sign-in.
  std::expected<void, SyncError> sign_out();
  /// Drops the token source, every vault record, `account.json` and the stored token.
  std::expected<void, SyncError> forget_sign_in();
  AccountStatus account_status();
  /// The shared token source, built on first use from the stored refresh token.
  std::expected<std::shared_ptr<TokenSource>, SyncError> access_token();
  std::expected<std::optional<std::string>, SyncError> read_refresh_token();

  /// A Drive client over the token source's transport.
  std::shared_ptr<DriveClient> drive_client(const std::shared_ptr<TokenSource>& tokens);

  // Vault operations.

  /// Runs a sync of the open vault at `vault_root`, up to five times while
  /// another device wins the manifest, and records the outcome.
  std::expected<VaultSyncStatus, SyncError> sync_vault(const std::string& root_id,
                                                       const std::filesystem::path& vault_root,
                                                       SyncProgressCallback progress);
  /// Turns sync on (a new record with a new cloud identity on first use); a
  /// given scope replaces the stored one.
  std::expected<VaultSyncStatus, SyncError> enable_vault(const std::string& root_id, const std::string& name,
                                                         std::optional<ScopeOptions> scope);
  /// Turns sync off; with `delete_remote`, first deletes the vault's cloud
  /// files. Answers how many were deleted.
  std::expected<std::uint64_t, SyncError> disable_vault(const std::string& root_id, bool delete_remote);
  VaultSyncStatus vault_status(const std::string& root_id);
  /// Writes an enabled record for a new local vault under a synced vault's
  /// cloud identity, so its first run fetches the cloud copy.
  std::expected<VaultSyncStatus, SyncError> join_vault(const std::string& root_id, const std::string& sync_vault_id,
                                                       const std::string& name);
  /// The synced vaults in the account, newest first.
  std::expected<std::vector<RemoteVaultInfo>, SyncError> remote_vaults();
  /// Deletes every file of the application-data space, revokes and forgets the
  /// sign-in. Answers how many files were deleted.
  std::expected<std::uint64_t, SyncError> delete_everything();

  // The set of vaults being synced.

  /// Adds `root_id`; false when it was there already.
  bool begin_syncing(const std::string& root_id);
  void end_syncing(const std::string& root_id);
  bool is_syncing(const std::string& root_id);

 private:
  std::filesystem::path state_folder_;
  std::optional<OAuthClientConfig> client_;
  std::shared_ptr<SecretStore> secrets_;
  TransportFactory transports_;
  std::string device_name_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<RandomSource> random_;

  std::mutex syncing_mutex_;
  std::set<std::string> syncing_;

  std::atomic<bool> cancel_{false};
  std::mutex token_slot_mutex_;
  std::shared_ptr<TokenSource> token_source_;
};

}  // namespace corvane::sync
