#pragma once

// Our own stand-in for Google's sign-in endpoints and Drive's application-data
// space, served on 127.0.0.1. It refuses what Google would refuse (a PKCE
// verifier that does not match, another redirect URI, an unknown bearer
// token, a stale or missing If-Match), keeps files in memory with an ETag per
// version, pages listings, records every request and takes scripted faults.
//
// Requests reach it through GoogleFakeTransport, which checks the Google URL
// against the real allow-list, keeps the Google host in the Host header and
// sends to the fake through the real execute_request.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "links/link_opener.hpp"
#include "support/loopback_server.hpp"
#include "sync/net.hpp"

namespace corvane::testing {

/// The endpoints the fake serves, for scripting faults and holds.
enum class GoogleEndpoint {
  authorize,
  token,
  revoke,
  list,
  download,      // GET of a file's content
  create,        // multipart upload or the start of a resumable one
  upload_bytes,  // the PUT of a resumable upload
  update,        // media PATCH
  remove,
};

/// One scripted fault of an endpoint.
struct GoogleFault {
  int status = 0;      // answered instead of the real work (0: do the work)
  std::string reason;  // Drive's error reason, e.g. "userRateLimitExceeded"
  std::string message = "scripted failure";
  std::optional<std::string> retry_after;
  bool drop = false;                        // close the connection without answering
  bool drop_after_commit = false;           // do the work, then close without answering
  std::optional<HeaderList> extra_headers;  // replaces the answer's headers (e.g. a Location elsewhere)

  static GoogleFault status_only(int code, std::string why = {}) {
    GoogleFault fault;
    fault.status = code;
    fault.reason = std::move(why);
    return fault;
  }
};

/// One file of the fake's application-data space.
struct FakeDriveFile {
  std::string id;
  std::string name;
  std::map<std::string, std::string> properties;
  std::string bytes;
  std::string etag;
  std::uint64_t created_ms = 0;
};

class GoogleFake {
 public:
  struct Options {
    std::string client_id = "test-client.apps.example";
    std::optional<std::string> client_secret;
    std::string email = "person@example.com";
  };

  GoogleFake();
  explicit GoogleFake(Options options);
  ~GoogleFake();

  std::uint16_t port() const { return server_.port(); }
  const Options& options() const { return options_; }

  // Sign-in behaviour.
  void set_email(std::optional<std::string> email);
  /// The `scope` of token answers; none leaves the key out.
  void set_granted_scope(std::optional<std::string> scope);
  void set_issue_refresh_token(bool issue);
  /// The `error` the authorization endpoint redirects with instead of a code.
  void set_authorization_error(std::optional<std::string> error);
  /// A body the token endpoint answers with instead of its own (status 200).
  void set_token_body(std::optional<std::string> body);
  /// A refresh token as a finished sign-in would have left (test set-up).
  std::string issue_refresh_token();
  /// Makes every refresh token answer invalid_grant from now on.
  void invalidate_refresh_tokens();
  /// Makes every access token handed out so far unknown.
  void expire_access_tokens();
  /// The `expires_in` of token answers.
  void set_token_lifetime_seconds(std::int64_t seconds);

  // Drive behaviour.
  std::string add_file(const std::string& name, std::map<std::string, std::string> properties, std::string bytes);
  std::vector<FakeDriveFile> files() const;
  std::optional<FakeDriveFile> file(const std::string& id) const;
  /// Lists in pages of this many files, whatever the request asks.
  void set_page_size(std::size_t size);
  void set_omit_etag(bool omit);
  /// The next download answers with altered bytes.
  void tamper_next_download();
  /// After each of the next `count` downloads of a manifest, the manifest gets
  /// a new ETag, as if another device had written it meanwhile.
  void bump_manifest_etag_after_downloads(int count);
  /// A file resource (JSON text) listed first on the first page, as it is.
  void add_raw_list_entry(std::string json_text);
  /// After each listing a new file appears.
  void add_file_after_each_list(bool on);

  // Faults, holds, records.
  void fail(GoogleEndpoint endpoint, GoogleFault fault);
  void fail_times(GoogleEndpoint endpoint, int count, const GoogleFault& fault);
  /// Holds every request of `endpoint` until release().
  void hold(GoogleEndpoint endpoint);
  void release();
  /// Waits until `count` requests are held; false after `timeout`.
  bool wait_until_held(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  std::vector<RecordedRequest> requests() const { return server_.requests(); }
  std::vector<RecordedRequest> requests_to(GoogleEndpoint endpoint) const;
  std::vector<std::string> revoked_tokens() const;
  std::set<std::string> refresh_tokens() const;

 private:
  ScriptedResponse handle(const RecordedRequest& request);
  ScriptedResponse handle_authorize(const RecordedRequest& request, std::string_view query);
  ScriptedResponse handle_token(const RecordedRequest& request);
  ScriptedResponse handle_revoke(const RecordedRequest& request);
  ScriptedResponse handle_list(std::string_view query);
  ScriptedResponse handle_download(const std::string& id);
  ScriptedResponse handle_create(const RecordedRequest& request, std::string_view query, bool& committed);
  ScriptedResponse handle_upload_bytes(const RecordedRequest& request, std::string_view query, bool& committed);
  ScriptedResponse handle_update(const RecordedRequest& request, const std::string& id, bool& committed);
  ScriptedResponse handle_remove(const std::string& id, bool& committed);
  std::string create_file_locked(const std::string& name, std::map<std::string, std::string> properties,
                                 std::string bytes);
  std::string file_json_locked(const FakeDriveFile& file) const;
  std::string next_etag_locked();

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable held_changed_;
  std::optional<GoogleEndpoint> held_endpoint_;
  std::size_t held_count_ = 0;

  std::optional<std::string> email_;
  std::optional<std::string> granted_scope_;
  bool issue_refresh_token_ = true;
  std::optional<std::string> authorization_error_;
  std::optional<std::string> token_body_;
  std::int64_t token_lifetime_seconds_ = 3599;
  struct PendingCode {
    std::string challenge;
    std::string redirect_uri;
  };
  std::map<std::string, PendingCode> codes_;
  std::set<std::string> refresh_tokens_;
  std::set<std::string> access_tokens_;
  std::vector<std::string> revoked_;
  bool refresh_tokens_invalid_ = false;
  std::uint64_t counter_ = 0;

  std::map<std::string, FakeDriveFile> files_;
  std::map<std::string, std::pair<std::string, std::map<std::string, std::string>>> upload_sessions_;
  std::size_t page_size_ = 0;
  bool omit_etag_ = false;
  bool tamper_next_download_ = false;
  int bump_manifest_downloads_ = 0;
  bool add_after_list_ = false;
  std::vector<std::string> raw_list_entries_;
  std::map<GoogleEndpoint, std::deque<GoogleFault>> faults_;

  LoopbackServer server_;  // last: stops before the state above goes
};

/// Which endpoint a recorded request was for.
std::optional<GoogleEndpoint> endpoint_of(const RecordedRequest& request);

/// Sends Google URLs to the fake: the real allow-list check, then the real
/// execute_request on a client that may speak plain HTTP to 127.0.0.1, with
/// the Google host kept in the Host header.
class GoogleFakeTransport final : public sync::HttpTransport {
 public:
  explicit GoogleFakeTransport(std::uint16_t fake_port);
  std::expected<sync::HttpResponse, sync::TransportError> send(const sync::HttpRequest& request) override;
  /// How many sends were made.
  std::size_t sends() const { return sends_.load(); }

 private:
  std::uint16_t port_;
  sync::HttpClient client_;
  std::atomic<std::size_t> sends_{0};
};

/// The browser in sign-in tests: asked to open the authorization page, it
/// asks the fake's authorization endpoint and, in the background, does a
/// real TCP GET of the redirect it answers to the loopback listener.
class FakeBrowser final : public LinkOpener {
 public:
  explicit FakeBrowser(std::uint16_t fake_port);
  ~FakeBrowser() override;

  std::expected<void, std::string> open(const std::string& url) override;

  /// Requests sent to the listener before the redirect itself (e.g. "/favicon.ico").
  void send_first(std::string raw_request) { preludes_.push_back(std::move(raw_request)); }
  /// Opens without ever following the redirect (the user walks away).
  void set_follow_redirect(bool follow) { follow_ = follow; }
  void set_open_failure(std::optional<std::string> failure) { open_failure_ = std::move(failure); }

  /// The URLs asked to open.
  std::vector<std::string> opened() const;
  /// The raw answers the listener gave, in order (waits for the background GETs).
  std::vector<std::string> listener_answers();

 private:
  std::uint16_t fake_port_;
  GoogleFakeTransport transport_;
  std::vector<std::string> preludes_;
  bool follow_ = true;
  std::optional<std::string> open_failure_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::string> answers_;
  std::vector<std::thread> visits_;
};

/// Sends raw bytes to 127.0.0.1:`port` and answers everything read back
/// until the peer closes (or `timeout` passes).
std::string raw_exchange(std::uint16_t port, std::string_view request,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace corvane::testing
