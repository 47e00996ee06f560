/*
 * Runs the account side of sync: signing in and out, reporting the account's status, and handing
 * out one shared token source. A sign-in goes from browser to authorization code to tokens, then
 * into the secret store, the account record and finally the in-memory source. Later callers get
 * that source, or one rebuilt from the stored refresh token. One mutex guards the source and
 * another the set of vaults being synced; neither is held during network or secret store calls.
 */
#include "sync/service.hpp"
#include "base/try.hpp"

namespace corvane::sync {

// A missing email is written as null, so the key is present either way.
JsonRecord to_json(const AccountStatus& status) {
  return JsonRecord{{"configured", status.configured},
                    {"signedIn", status.signed_in},
                    {"email", status.email ? JsonRecord(*status.email) : JsonRecord(nullptr)},
                    {"deviceName", status.device_name}};
}

// Only stores what it is given: no secret is read and no transport made until a method needs one.
SyncService::SyncService(const std::filesystem::path& data_folder, std::optional<OAuthClientConfig> client,
                         std::shared_ptr<SecretStore> secrets, TransportFactory transports, std::string device_name,
                         std::shared_ptr<Clock> clock, std::shared_ptr<RandomSource> random)
    : state_folder_(data_folder / kSyncStateFolder),
      client_(std::move(client)),
      secrets_(std::move(secrets)),
      transports_(std::move(transports)),
      device_name_(std::move(device_name)),
      clock_(std::move(clock)),
      random_(std::move(random)) {}

std::expected<AccountStatus, SyncError> SyncService::sign_in(SignInBrowser& browser) {
  if (!client_) return std::unexpected(SyncError(SyncErrorCode::not_configured, std::string(kNotConfiguredText)));
  // Clears a cancel left from an earlier attempt, which would otherwise end this wait as well.
  cancel_.store(false);

  // The verifier stays in this call while only its challenge goes into the URL. Sending the
  // verifier with the code later proves that both requests come from the same sign-in.
  const std::string verifier = random_urlsafe_token(*random_);
  const std::string challenge = pkce_challenge(verifier);
  const std::string state = random_urlsafe_token(*random_);
  // Kept in a variable because the token request must repeat exactly the redirect URI used in the
  // authorization URL.
  const std::string redirect_uri = browser.redirect_uri();
  // Offline access together with the consent prompt makes Google issue a refresh token even to an
  // account that has agreed before.
  const std::string url = std::string(kAuthorizationEndpoint) + "?" +
                          join_query({{"client_id", client_->client_id},
                                      {"redirect_uri", redirect_uri},
                                      {"response_type", "code"},
                                      {"scope", requested_scope()},
                                      {"code_challenge", challenge},
                                      {"code_challenge_method", "S256"},
                                      {"state", state},
                                      {"access_type", "offline"},
                                      {"prompt", "consent select_account"}});
  if (auto opened = browser.open(url); !opened) {
    return std::unexpected(local_error(std::string(kOpenBrowserPrefix) + opened.error()));
  }
  // The wait gets the same state value that went into the URL, to tie the redirect to this
  // attempt, and the flag that cancel_sign_in sets.
  auto code = browser.wait_for_redirect(state, cancel_);
  if (!code) return std::unexpected(sign_in_error_to_status(code.error()));

  std::shared_ptr<HttpTransport> transport = transports_();
  std::vector<std::pair<std::string, std::string>> form = {{"client_id", client_->client_id},
                                                           {"code", *code},
                                                           {"code_verifier", verifier},
                                                           {"grant_type", "authorization_code"},
                                                           {"redirect_uri", redirect_uri}};
  if (client_->client_secret) form.emplace_back("client_secret", *client_->client_secret);
  auto response = post_form(*transport, kTokenEndpoint, join_query(form));
  if (!response) return std::unexpected(sign_in_error_to_status(response.error()));
  auto token = parse_token_response(*response);
  if (!token) return std::unexpected(sign_in_error_to_status(token.error()));
  // Without a refresh token the sign-in could not outlive its access token, so it fails here,
  // before anything stored is touched.
  if (!token->refresh_token) {
    return std::unexpected(sign_in_error_to_status(SignInError::unexpected("Google returned no refresh token")));
  }

  // A vault synced with one account is never synced into another.
  if (const auto previous = read_account(state_folder_); previous && previous->email) {
    // Compares optionals, so a token response without an email also counts as a different account
    // and drops the records. With no earlier email on file, they are kept.
    if (token->email != previous->email) remove_all_vault_records(state_folder_);
  }
  // The secret is written before the account record, so a refused write leaves the earlier account
  // record in place.
  if (auto stored = secrets_->write(kRefreshTokenKey, *token->refresh_token); !stored) {
    return std::unexpected(local_error(std::string(kSaveSignInPrefix) + stored.error()));
  }
  if (auto saved = save_account(state_folder_, Account{token->email}); !saved) {
    return std::unexpected(local_error(saved.error()));
  }
  auto source = std::make_shared<TokenSource>(*client_, *token->refresh_token, transport, clock_);
  // expires_in is in seconds and the clock in milliseconds: 3600 adds 3,600,000. Seeding lets the
  // first request use the access token just received.
  source->seed(token->access_token, clock_->now_ms() + token->expires_in * 1000);
  {
    // Replaces whatever source was there, unlike access_token, since an older one belongs to the
    // previous sign-in.
    std::lock_guard lock(token_slot_mutex_);
    token_source_ = std::move(source);
  }
  return account_status();
}

std::expected<void, SyncError> SyncService::sign_out() {
  auto refresh_token = TRY(read_refresh_token());
  // With no stored token there is nothing to revoke, but the local state is still cleared.
  if (refresh_token) {
    if (auto tokens = access_token()) {
      // Offline or refused: the sign-in is forgotten here all the same.
      (void)revoke_token(*(*tokens)->transport(), *refresh_token);
    }
  }
  return forget_sign_in();
}

std::expected<void, SyncError> SyncService::forget_sign_in() {
  {
    // Dropping the source first makes later access_token calls go back to the secret store.
    // Callers already holding the shared pointer keep their source alive.
    std::lock_guard lock(token_slot_mutex_);
    token_source_.reset();
  }
  remove_all_vault_records(state_folder_);
  (void)remove_account(state_folder_);
  // Comes last, so a failure here is reported after the records and account have been handled.
  if (auto removed = secrets_->remove(kRefreshTokenKey); !removed) {
    return std::unexpected(local_error(std::string(kRemoveSignInPrefix) + removed.error()));
  }
  return {};
}

AccountStatus SyncService::account_status() {
  AccountStatus status;
  status.configured = configured();
  const auto refresh_token = read_refresh_token();
  // A secret store that cannot be read shows as signed out here; the error text is not passed on.
  status.signed_in = refresh_token && refresh_token->has_value();
  if (status.signed_in) {
    if (const auto account = read_account(state_folder_)) status.email = account->email;
  }
  status.device_name = load_or_create_device(state_folder_, device_name_, *random_).name;
  return status;
}

// Checks the slot, releases the lock while reading the secret and making a transport, then locks
// again to store the result.
std::expected<std::shared_ptr<TokenSource>, SyncError> SyncService::access_token() {
  {
    std::lock_guard lock(token_slot_mutex_);
    if (token_source_) return token_source_;
  }
  if (!client_) return std::unexpected(SyncError(SyncErrorCode::not_configured, std::string(kNotConfiguredText)));
  auto refresh_token = TRY(read_refresh_token());
  if (!refresh_token) return std::unexpected(SyncError(SyncErrorCode::not_signed_in, std::string(kNotSignedInText)));
  auto source = std::make_shared<TokenSource>(*client_, *refresh_token, transports_(), clock_);
  std::lock_guard lock(token_slot_mutex_);
  // Two callers may build one at once; the first one stored serves both.
  if (!token_source_) token_source_ = std::move(source);
  return token_source_;
}

// Keeps two cases apart: an error when the store fails, and an empty optional when no token is
// stored.
std::expected<std::optional<std::string>, SyncError> SyncService::read_refresh_token() {
  auto token = secrets_->read(kRefreshTokenKey);
  if (!token) return std::unexpected(local_error(std::string(kReadSecretPrefix) + token.error()));
  return std::move(*token);
}

// Shares the token source's transport, so Drive requests reuse its connections.
std::shared_ptr<DriveClient> SyncService::drive_client(const std::shared_ptr<TokenSource>& tokens) {
  return std::make_shared<DriveClient>(tokens->transport(), tokens, clock_, random_);
}

// Test and insert happen under one lock, so of two simultaneous callers with the same id exactly
// one gets true. That caller must call end_syncing, or the vault stays marked as syncing.
bool SyncService::begin_syncing(const std::string& root_id) {
  std::lock_guard lock(syncing_mutex_);
  return syncing_.insert(root_id).second;
}

// Erasing an id that is not in the set does nothing.
void SyncService::end_syncing(const std::string& root_id) {
  std::lock_guard lock(syncing_mutex_);
  syncing_.erase(root_id);
}

// The answer may be outdated once the lock is released; to claim a vault, use the result of
// begin_syncing.
bool SyncService::is_syncing(const std::string& root_id) {
  std::lock_guard lock(syncing_mutex_);
  return syncing_.contains(root_id);
}

}  // namespace corvane::sync
