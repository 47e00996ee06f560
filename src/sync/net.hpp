#pragma once

// The one road out of sync: every request to Google (Drive calls, the token
// exchange, refresh and revocation) goes through HttpTransport. The real
// transport refuses any URL outside three Google hosts before anything leaves
// the machine, follows no redirects, speaks HTTPS only and caps the size of
// an answer. A status of any kind is an ordinary response here; callers
// decide what it means.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::sync {

/// Header name/value pairs, in the order they are sent or were received.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// A request as the Drive client and the sign-in build it.
struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT", "PATCH" or "DELETE"
  std::string url;     // absolute; checked by check_sync_url
  HttpHeaders headers;
  std::string body;  // bytes; may be empty
};

/// A response of any status; 3xx, 4xx and 5xx are not failures here.
struct HttpResponse {
  std::uint16_t status = 0;
  HttpHeaders headers;  // one pair per header name, with that name's first value
  std::string body;
};

/// Why a request did not produce a response.
struct TransportError {
  enum class Kind : std::uint8_t {
    blocked,  // refused before sending: `detail` is the first 120 characters of the URL
    network,  // the client's error text, or "response too large"
  };
  Kind kind = Kind::network;
  std::string detail;

  static TransportError blocked(std::string url_prefix) { return {Kind::blocked, std::move(url_prefix)}; }
  static TransportError network(std::string text) { return {Kind::network, std::move(text)}; }

  /// "blocked request to a host outside the allow-list: …" or "network error: …".
  std::string text() const;

  bool operator==(const TransportError&) const = default;
};

/// Sends one request. Implementations are shared between threads and safe to
/// call concurrently.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual std::expected<HttpResponse, TransportError> send(const HttpRequest& request) = 0;
};

/// The three hosts sync may talk to.
inline constexpr std::string_view kGoogleAuthHost = "accounts.google.com";
inline constexpr std::string_view kGoogleTokenHost = "oauth2.googleapis.com";
inline constexpr std::string_view kGoogleDriveHost = "www.googleapis.com";

/// The largest answer body accepted: 110 MiB.
inline constexpr std::size_t kMaxResponseBytes = 115'343'360;
/// How many characters of a refused URL its error carries.
inline constexpr std::size_t kBlockedUrlChars = 120;

/// Answers ok for an "https://" URL (scheme in lower case) whose host is one
/// of the three, optionally with port 443, without user information, white
/// space, control characters or backslashes; otherwise Blocked with the first
/// 120 characters of the URL.
std::expected<void, TransportError> check_sync_url(std::string_view url);

/// The first 120 characters (not bytes) of `url`; invalid UTF-8 counts a byte
/// as a character.
std::string url_prefix_for_error(std::string_view url);

/// The value of the first header named `name`, ASCII case ignored.
std::optional<std::string> find_header(const HttpResponse& response, std::string_view name);

/// Settings of a blocking HTTP client. The shipped clients use the defaults;
/// only test code widens `protocols` to reach a plain-HTTP loopback server.
struct HttpClientSettings {
  std::string user_agent = "Corvane";
  std::chrono::seconds connect_timeout{20};
  /// A read or write that moves no byte for this long fails the request.
  std::chrono::seconds stall_timeout{120};
  /// The protocols the client may speak (libcurl's protocol list).
  std::string protocols = "https";
};

/// A blocking HTTP client over libcurl with its own connection pool. Safe to
/// use from several threads at once.
class HttpClient {
 public:
  explicit HttpClient(HttpClientSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientSettings& settings() const { return settings_; }

 private:
  friend std::expected<HttpResponse, TransportError> execute_request(HttpClient& client, const HttpRequest& request);
  void* take_handle();
  void give_back(void* handle);

  HttpClientSettings settings_;
  std::mutex idle_mutex_;
  std::vector<void*> idle_handles_;  // CURL easy handles, each keeping its open connections
};

/// Sends `request` with `client` as it is (no allow-list check): the body is
/// sent except for an empty GET or DELETE, the body of the answer is capped at
/// 110 MiB, and network failures become TransportError::network.
std::expected<HttpResponse, TransportError> execute_request(HttpClient& client, const HttpRequest& request);

/// check_sync_url, then execute_request on an HTTPS-only client.
class GoogleTransport final : public HttpTransport {
 public:
  GoogleTransport();
  std::expected<HttpResponse, TransportError> send(const HttpRequest& request) override;

 private:
  HttpClient client_;
};

/// A new transport with its own client and connection pool.
std::shared_ptr<HttpTransport> make_sync_transport();

}  // namespace corvane::sync
