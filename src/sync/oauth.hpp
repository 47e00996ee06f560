#pragma once

// Google sign-in: an OAuth 2.0 authorization-code grant with PKCE (S256) that
// ends on a loopback redirect to 127.0.0.1, the token exchange, refresh and
// revocation, and the shared source of access tokens. Access tokens live in
// memory only; the refresh token goes to the SecretStore and nowhere else.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "links/link_opener.hpp"
#include "sync/clock.hpp"
#include "sync/net.hpp"
#include "sync/sign_in_error.hpp"

namespace corvane::sync {

/// The sign-in client settings a build carries: a client id and, where the
/// provider asks for one, a client secret. Neither is ever logged or shown.
struct OAuthClientConfig {
  std::string client_id;
  std::optional<std::string> client_secret;
};

inline constexpr std::string_view kAuthorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
inline constexpr std::string_view kTokenEndpoint = "https://oauth2.googleapis.com/token";
inline constexpr std::string_view kRevocationEndpoint = "https://oauth2.googleapis.com/revoke";
/// Google Drive's application-data scope.
inline constexpr std::string_view kDriveAppDataScope = "https://www.googleapis.com/auth/drive.appdata";
/// The scope a sign-in asks for: "openid email " and the Drive scope.
std::string requested_scope();

/// How long a sign-in waits for the browser's redirect.
inline constexpr std::int64_t kSignInTimeoutMs = 600'000;
/// How often the wait looks for a connection and the cancel flag.
inline constexpr std::int64_t kSignInPollMs = 100;
/// How long a connected browser may take to send its request line.
inline constexpr int kLoopbackReadTimeoutSeconds = 5;
/// The most bytes of a redirect request the listener reads.
inline constexpr std::size_t kLoopbackRequestBytes = 8192;
/// An access token is renewed when less than this remains before its expiry.
inline constexpr std::int64_t kTokenRenewMarginMs = 60'000;
/// The lifetime assumed when Google names none.
inline constexpr std::int64_t kDefaultTokenLifetimeSeconds = 3600;

// Query text.

/// A-Z a-z 0-9 "-" "." "_" "~" stay; every other byte becomes "%XX".
std::string percent_encode(std::string_view text);
/// "%XX" (either case) becomes the byte, "+" a space; none for a broken escape
/// or a result that is not UTF-8.
std::optional<std::string> percent_decode(std::string_view text);
/// key=value pairs, both percent-encoded, joined with "&" in the given order.
std::string join_query(const std::vector<std::pair<std::string, std::string>>& pairs);
/// The decoded value of the first piece whose decoded key is `name`.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

/// base64url without padding of the SHA-256 digest of `verifier`.
std::string pkce_challenge(std::string_view verifier);

// Tokens.

/// A parsed token answer.
struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> email;  // from the identity token, unverified: for display only
  std::int64_t expires_in = kDefaultTokenLifetimeSeconds;
};

/// POSTs a form once (no retries, no Authorization header).
std::expected<HttpResponse, SignInError> post_form(HttpTransport& transport, std::string_view url, std::string form);
std::expected<TokenResponse, SignInError> parse_token_response(const HttpResponse& response);
/// Revokes a refresh token; 2xx and 400 (already invalid) are success.
std::expected<void, SignInError> revoke_token(HttpTransport& transport, std::string_view refresh_token);

/// The email of an identity token's payload, read without checking its
/// signature (it only serves display and noticing an account change).
std::optional<std::string> email_from_id_token(std::string_view id_token);

/// Gives a valid access token, refreshing it on demand. One refresh serves
/// every caller waiting at the same time.
class TokenSource {
 public:
  TokenSource(OAuthClientConfig client, std::string refresh_token, std::shared_ptr<HttpTransport> transport,
              std::shared_ptr<Clock> clock);

  /// The cached token while more than a minute of it remains (unless
  /// `force`), else a fresh one from Google.
  std::expected<std::string, SignInError> access_token(bool force);

  /// Starts the cache with a token received at sign-in.
  void seed(std::string access_token, std::int64_t expires_at_ms);

  const std::shared_ptr<HttpTransport>& transport() const { return transport_; }
  const std::string& refresh_token() const { return refresh_token_; }

 private:
  OAuthClientConfig client_;
  std::string refresh_token_;
  std::shared_ptr<HttpTransport> transport_;
  std::shared_ptr<Clock> clock_;
  std::mutex cache_mutex_;  // held across a refresh
  std::optional<std::string> cached_token_;
  std::int64_t expires_at_ms_ = 0;
};

// The browser and the loopback redirect.

/// A listening TCP socket on 127.0.0.1 that accepts without blocking.
class LoopbackListener {
 public:
  LoopbackListener(int socket, std::uint16_t port) : socket_(socket), port_(port) {}
  ~LoopbackListener();
  LoopbackListener(LoopbackListener&& other) noexcept : socket_(std::exchange(other.socket_, -1)), port_(other.port_) {}
  LoopbackListener& operator=(LoopbackListener&&) = delete;
  LoopbackListener(const LoopbackListener&) = delete;

  int socket() const { return socket_; }
  std::uint16_t port() const { return port_; }

 private:
  int socket_;
  std::uint16_t port_;
};

/// Binds 127.0.0.1 on a port the system picks; the system's error text on failure.
std::expected<LoopbackListener, std::string> bind_loopback();

/// The exact pages the listener answers with.
std::string sign_in_success_page();
std::string sign_in_failure_page();

/// Waits for the browser's redirect on `listener` until the code arrives,
/// Google reports an error, the cancel flag is set or 600 s pass on `clock`.
std::expected<std::string, SignInError> wait_for_sign_in_redirect(const LoopbackListener& listener,
                                                                  std::string_view expected_state,
                                                                  const std::atomic<bool>& cancel, Clock& clock);

/// The system browser as the sign-in uses it.
class SignInBrowser {
 public:
  virtual ~SignInBrowser() = default;
  /// "http://127.0.0.1:<port>"
  virtual std::string redirect_uri() const = 0;
  /// Opens the authorization page; fails with the refusal or the opener's text.
  virtual std::expected<void, std::string> open(std::string_view url) = 0;
  virtual std::expected<std::string, SignInError> wait_for_redirect(std::string_view state,
                                                                    const std::atomic<bool>& cancel) = 0;
};

/// The desktop browser: the system link opener and a loopback listener.
class LoopbackBrowser final : public SignInBrowser {
 public:
  LoopbackBrowser(std::shared_ptr<LinkOpener> opener, LoopbackListener listener, std::shared_ptr<Clock> clock);
  std::string redirect_uri() const override;
  std::expected<void, std::string> open(std::string_view url) override;
  std::expected<std::string, SignInError> wait_for_redirect(std::string_view state,
                                                            const std::atomic<bool>& cancel) override;

 private:
  std::shared_ptr<LinkOpener> opener_;
  LoopbackListener listener_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace corvane::sync
