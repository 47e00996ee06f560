/*
 * Carries out the client side of a Google OAuth sign-in and keeps an access token fresh
 * afterwards. The loopback part binds a socket, puts its port into the redirect URI and polls for
 * connections until judge_redirect accepts a request or reports an error. The token part posts
 * forms through HttpTransport, and parse_token_response turns each token answer into a
 * TokenResponse or a SignInError. TokenSource caches the access token under a mutex. The listener
 * has to be bound before the authorization page opens, because the redirect URI needs its port.
 */
#include "sync/oauth.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "base/json.hpp"
#include "base/percent_decoding.hpp"
#include "base/try.hpp"
#include "base/unicode_text.hpp"
#include "base/utf8.hpp"

namespace corvane::sync {

namespace {

constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
constexpr std::size_t kRevokeErrorChars = 200;
constexpr std::string_view kPageStyle =
    "font:16px system-ui;background:#121214;color:#ece9e4;display:grid;place-items:center;height:90vh";

std::optional<std::string> base64url_decode(std::string_view text) {
  // Decoding never lengthens the text (8 characters give 6 bytes), so a buffer of the input's size
  // is enough; length then trims it.
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  // With no ignore list and no end pointer, libsodium fails on any character outside the alphabet,
  // "=" included, instead of stopping there.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// Equal length and equal bytes, without stopping at the first difference.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // XOR gives zero only for equal bytes, and OR keeps every bit once set, so one mismatch anywhere
  // leaves a non-zero result: 'a' ^ 'b' is 3.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The paragraph enters the HTML unescaped, so callers must pass fixed text, as the two page
// functions do.
std::string page(std::string_view paragraph) {
  return "<!doctype html><meta charset=utf-8><title>Corvane</title><body style=\"" + std::string(kPageStyle) +
         "\"><p>" + std::string(paragraph) + "</p>";
}

void write_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
    // closed connection would raise SIGPIPE, which ends the process by default.
    const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // write failures are ignored: the browser went away
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void loopback_http_response(int connection, int status, std::string_view body) {
  const std::string_view reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : "Not Found";
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  head += "Content-Type: text/html; charset=utf-8\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // The address of this page can hold the code and the state; these two headers keep the page out
  // of caches and its address out of Referer headers.
  head += "Cache-Control: no-store\r\n";
  head += "Referrer-Policy: no-referrer\r\n";
  head += "Connection: close\r\n\r\n";
  write_all(connection, head);
  write_all(connection, body);
}

// Reads the start of one request: until the blank line after the head, a
// full buffer, the peer's close, a failed read or the read time-out.
std::string read_request_head(int connection) {
  // On a non-blocking socket recv would fail at once with EAGAIN instead of waiting up to the
  // time-out set below.
  const int flags = ::fcntl(connection, F_GETFL);
  if (flags >= 0) ::fcntl(connection, F_SETFL, flags & ~O_NONBLOCK);
  timeval timeout{kLoopbackReadTimeoutSeconds, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string buffer;
  std::array<char, kLoopbackRequestBytes> chunk{};
  while (buffer.size() < kLoopbackRequestBytes && buffer.find("\r\n\r\n") == std::string::npos) {
    // Asks only for the space left, so the buffer never passes 8192 bytes: after 8000 bytes the
    // next call reads at most 192.
    const ssize_t got = ::recv(connection, chunk.data(), kLoopbackRequestBytes - buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the peer closed, a negative value a time-out or failure. Whatever arrived before
    // is still returned and judged.
    if (got <= 0) break;
    buffer.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return buffer;
}

// keep_waiting covers requests that do not settle the sign-in; the other two end the wait.
enum class RedirectOutcome { keep_waiting, code, denied };

struct RedirectJudgement {
  RedirectOutcome outcome = RedirectOutcome::keep_waiting;
  std::string value;  // the code or Google's error
};

// Judges one request of the browser and answers it.
RedirectJudgement judge_redirect(int connection, std::string_view expected_state) {
  const std::string bytes = read_request_head(connection);
  const std::string text = lossy_utf8_prefix(bytes, bytes.size());
  // first_line, parts, target and query are views into text, so text must outlive them all.
  const std::string_view first_line = std::string_view(text).substr(0, text.find_first_of("\r\n"));

  std::vector<std::string_view> parts;
  // Splits at every single space: "GET /?state=a HTTP/1.1" gives three parts, while a doubled
  // space adds an empty one and leads to the 400 below.
  for (std::size_t start = 0;;) {
    const auto space = first_line.find(' ', start);
    parts.push_back(first_line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (parts.size() != 3 || parts[0] != "GET") {
    loopback_http_response(connection, 400, sign_in_failure_page());
    return {};
  }
  const std::string_view target = parts[1];
  // Only the root path with a query can be the redirect. A request for "/favicon.ico" gets an
  // empty query and so the 404 below.
  const std::string_view query = target.starts_with("/?") ? target.substr(2) : std::string_view();
  const auto state = query_value(query, "state");
  const auto error = query_value(query, "error");
  if (!state && !error) {
    loopback_http_response(connection, 404, "");
    return {};
  }
  if (error) {
    loopback_http_response(connection, 200, sign_in_failure_page());
    return {RedirectOutcome::denied, *error};
  }
  const auto code = query_value(query, "code");
  // state can be dereferenced here: with both values absent the function returned above, and so it
  // did with an error present. A wrong state or a missing code leaves the wait running, so a stray
  // request does not end the sign-in.
  if (!equal_in_constant_time(*state, expected_state) || !code || code->empty()) {
    loopback_http_response(connection, 400, sign_in_failure_page());
    return {};
  }
  loopback_http_response(connection, 200, sign_in_success_page());
  return {RedirectOutcome::code, *code};
}

}  // namespace

std::string requested_scope() { return "openid email " + std::string(kDriveAppDataScope); }

std::string percent_encode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    // char may be signed; without the cast a byte above 0x7F would be negative and give a wrong
    // index into kDigits.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '.' || byte == '_' || byte == '~') {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      // High half first, then low: a space (0x20) becomes "%20", and the two UTF-8 bytes of "é"
      // become "%C3%A9".
      encoded.push_back(kDigits[byte >> 4]);
      encoded.push_back(kDigits[byte & 0x0f]);
    }
  }
  return encoded;
}

std::optional<std::string> percent_decode(std::string_view text) {
  // The qualified name reaches the base helper, not this function of the same name.
  auto decoded = corvane::percent_decode(text, PlusSign::space);
  // An escape can be well formed and still yield bad text: "%FF" decodes to a byte that no valid
  // UTF-8 contains.
  if (!decoded || !is_valid_utf8(*decoded)) return std::nullopt;
  return decoded;
}

std::string join_query(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string query;
  for (const auto& [key, value] : pairs) {
    if (!query.empty()) query.push_back('&');
    // Encoding both sides keeps "&" and "=" inside a value from being read as separators: "a=b" is
    // written "a%3Db".
    query += percent_encode(key) + "=" + percent_encode(value);
  }
  return query;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  // For "a=1&b=2" the pieces start at 0 and 4; the next start, 8, is past the size of 7 and ends
  // the loop. An empty query is one empty piece.
  for (std::size_t start = 0; start <= query.size();) {
    const auto end = std::min(query.find('&', start), query.size());
    const std::string_view piece = query.substr(start, end - start);
    // Only the first "=" separates, so "code=a=b" has the value "a=b". A piece without "=" has an
    // empty value rather than none.
    const auto equals = piece.find('=');
    const auto key = percent_decode(piece.substr(0, equals));
    const auto value = percent_decode(equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
    // A piece that does not decode is skipped, and a later piece with the same name can still
    // match.
    if (key && value && *key == name) return value;
    start = end + 1;
  }
  return std::nullopt;
}

std::string pkce_challenge(std::string_view verifier) {
  // The 32 digest bytes become 43 base64url characters. The server repeats this computation on the
  // verifier, so the verifier must be hashed exactly as it is sent later.
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return base64url_encode(digest);
}

std::expected<HttpResponse, SignInError> post_form(HttpTransport& transport, std::string_view url, std::string form) {
  HttpRequest request{"POST", std::string(url), {{"Content-Type", std::string(kFormContentType)}}, std::move(form)};
  auto response = transport.send(request);
  // Only a request without any response is an error here; the caller must check the status.
  if (!response) return std::unexpected(SignInError::transport(response.error()));
  return std::move(*response);
}

std::optional<std::string> email_from_id_token(std::string_view id_token) {
  const auto first_dot = id_token.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  std::string_view payload = id_token.substr(first_dot + 1);
  // Keeps the part between the first two dots: "a.b.c" and "a.b" both give "b". Trailing "=" signs
  // are then dropped because base64url_decode rejects them.
  payload = payload.substr(0, payload.find('.'));
  while (payload.ends_with('=')) payload.remove_suffix(1);
  const auto decoded = base64url_decode(payload);
  // Every failure here just yields no email, so an unreadable identity token does not make the
  // token answer fail.
  if (!decoded) return std::nullopt;
  auto claims = parse_strict_json(*decoded);
  if (!claims || !claims->is_object()) return std::nullopt;
  const auto email = claims->find("email");
  if (email == claims->end() || !email->is_string()) return std::nullopt;
  return email->get<std::string>();
}

std::expected<TokenResponse, SignInError> parse_token_response(const HttpResponse& response) {
  // Parsed before the status is looked at, because error answers carry their reason in JSON too.
  // An error status with a body that is not JSON is therefore reported as such, without the
  // status.
  auto body = parse_strict_json(response.body);
  if (!body) return std::unexpected(SignInError::unexpected("token response is not JSON"));
  // Absent, not a string, or inside a body that is not an object: all of these count as no value.
  auto text_member = [&](std::string_view key) -> std::optional<std::string> {
    if (!body->is_object()) return std::nullopt;
    const auto found = body->find(key);
    if (found == body->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  if (response.status < 200 || response.status > 299) {
    const auto error = text_member("error");
    // invalid_grant means the grant itself no longer works, so it gets its own error, apart from
    // other HTTP failures.
    if (error == "invalid_grant") return std::unexpected(SignInError::expired());
    return std::unexpected(SignInError::http(response.status, error.value_or("")));
  }
  TokenResponse token;
  const auto access = text_member("access_token");
  if (!access || access->empty()) return std::unexpected(SignInError::unexpected("no access token"));
  token.access_token = *access;

  // OAuth lets the server leave out the scope when it equals the requested one, so a missing scope
  // counts as fully granted.
  const std::string scope = text_member("scope").value_or(requested_scope());
  bool granted = false;
  for (std::size_t start = 0; start <= scope.size();) {
    const auto end = std::min(scope.find(' ', start), scope.size());
    // Compares whole words between spaces; a substring search would also accept a longer scope
    // that begins with the same text.
    if (std::string_view(scope).substr(start, end - start) == kDriveAppDataScope) granted = true;
    start = end + 1;
  }
  // A user can finish the consent page without granting every scope, so a valid access token alone
  // does not prove Drive access.
  if (!granted) return std::unexpected(SignInError::denied("Google Drive app data access was not granted"));

  if (body->contains("expires_in")) {
    // A negative lifetime, or a value json_signed cannot read, leaves the default of 3600 seconds
    // in place.
    if (auto seconds = json_signed(body->at("expires_in")); seconds && *seconds >= 0) token.expires_in = *seconds;
  }
  token.refresh_token = text_member("refresh_token");
  if (const auto id_token = text_member("id_token")) token.email = email_from_id_token(*id_token);
  return token;
}

std::expected<void, SignInError> revoke_token(HttpTransport& transport, std::string_view refresh_token) {
  auto response = TRY(post_form(transport, kRevocationEndpoint, join_query({{"token", std::string(refresh_token)}})));
  if ((response.status >= 200 && response.status <= 299) || response.status == 400) return {};
  return std::unexpected(SignInError::http(response.status, lossy_utf8_prefix(response.body, kRevokeErrorChars)));
}

TokenSource::TokenSource(OAuthClientConfig client, std::string refresh_token, std::shared_ptr<HttpTransport> transport,
                         std::shared_ptr<Clock> clock)
    : client_(std::move(client)),
      refresh_token_(std::move(refresh_token)),
      transport_(std::move(transport)),
      clock_(std::move(clock)) {}

// expires_at_ms is an absolute time in milliseconds on the scale of clock_->now_ms(), not a
// lifetime.
void TokenSource::seed(std::string access_token, std::int64_t expires_at_ms) {
  std::lock_guard lock(cache_mutex_);
  cached_token_ = std::move(access_token);
  expires_at_ms_ = expires_at_ms;
}

std::expected<std::string, SignInError> TokenSource::access_token(bool force) {
  // Held during the network call, so callers that arrive meanwhile block and then find the new
  // token in the cache. A caller with force set still refreshes again.
  std::lock_guard lock(cache_mutex_);
  // With an expiry at 1,000,000 ms, the token is reused at 939,999 and renewed from 940,000 on.
  if (!force && cached_token_ && clock_->now_ms() + kTokenRenewMarginMs < expires_at_ms_) return *cached_token_;
  std::vector<std::pair<std::string, std::string>> form = {
      {"client_id", client_.client_id}, {"grant_type", "refresh_token"}, {"refresh_token", refresh_token_}};
  if (client_.client_secret) form.emplace_back("client_secret", *client_.client_secret);
  // If the request or the parsing fails, TRY returns before the cache is touched, and the earlier
  // token and expiry stay.
  auto response = TRY(post_form(*transport_, kTokenEndpoint, join_query(form)));
  auto token = TRY(parse_token_response(response));
  cached_token_ = token.access_token;
  // Seconds to milliseconds, counted from the arrival of the answer: 3600 adds 3,600,000.
  expires_at_ms_ = clock_->now_ms() + token.expires_in * 1000;
  return token.access_token;
}

LoopbackListener::~LoopbackListener() {
  // A moved-from listener holds -1, so the descriptor is closed once, by its last owner.
  if (socket_ >= 0) ::close(socket_);
}

std::expected<LoopbackListener, std::string> bind_loopback() {
  // Non-blocking, so that accept returns at once and the wait loop can look at the cancel flag;
  // close-on-exec keeps the socket out of programs this process starts.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return std::unexpected(std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Port 0 lets the system choose at bind; getsockname then writes the chosen port into address,
  // where the return below reads it.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(listener);
    return std::unexpected(std::string(std::strerror(error)));
  }
  return LoopbackListener(listener, ntohs(address.sin_port));
}

std::string sign_in_success_page() { return page("Signed in. You can close this tab and return to Corvane."); }

std::string sign_in_failure_page() { return page("Sign-in did not complete. Return to Corvane and try again."); }

std::expected<std::string, SignInError> wait_for_sign_in_redirect(const LoopbackListener& listener,
                                                                  std::string_view expected_state,
                                                                  const std::atomic<bool>& cancel, Clock& clock) {
  // Uses the monotonic clock so that setting the system time neither shortens nor extends the
  // wait.
  const std::int64_t deadline = clock.monotonic_ms() + kSignInTimeoutMs;
  while (!cancel.load()) {
    if (clock.monotonic_ms() > deadline) return std::unexpected(SignInError::timed_out());
    const int connection = ::accept4(listener.socket(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // Nothing pending, an interrupted call, or a peer that left before it was accepted: try
      // again after 100 ms. Any other error ends the wait.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
        clock.sleep(std::chrono::milliseconds(kSignInPollMs));
        continue;
      }
      return std::unexpected(SignInError::unexpected("loopback listener failed: " + std::string(std::strerror(errno))));
    }
    const RedirectJudgement judgement = judge_redirect(connection, expected_state);
    ::close(connection);
    // keep_waiting matches neither test and loops without a sleep, so a browser connection already
    // queued is served next.
    if (judgement.outcome == RedirectOutcome::code) return judgement.value;
    if (judgement.outcome == RedirectOutcome::denied) return std::unexpected(SignInError::denied(judgement.value));
  }
  return std::unexpected(SignInError::cancelled());
}

LoopbackBrowser::LoopbackBrowser(std::shared_ptr<LinkOpener> opener, LoopbackListener listener,
                                 std::shared_ptr<Clock> clock)
    : opener_(std::move(opener)), listener_(std::move(listener)), clock_(std::move(clock)) {}

// Uses the numeric address bind_loopback binds; "localhost" could resolve to IPv6, where nothing
// listens.
std::string LoopbackBrowser::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }

std::expected<void, std::string> LoopbackBrowser::open(std::string_view url) {
  // The allow-list for network requests also guards the browser: a refused URL never reaches the
  // opener.
  if (auto allowed = check_sync_url(url); !allowed) return std::unexpected(allowed.error().text());
  return opener_->open(std::string(url));
}

std::expected<std::string, SignInError> LoopbackBrowser::wait_for_redirect(std::string_view state,
                                                                           const std::atomic<bool>& cancel) {
  // state must be the value sent in the authorization URL, since judge_redirect compares the
  // redirect's state with it.
  return wait_for_sign_in_redirect(listener_, state, cancel, *clock_);
}

}  // namespace corvane::sync
