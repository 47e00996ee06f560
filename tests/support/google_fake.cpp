/*
 * Plays Google's sign-in, token and Drive endpoints from in-memory state, so sync code can be
 * tested over real HTTP on the loopback interface. Each request enters through handle(), which
 * classifies it, applies holds and scripted faults, checks the bearer token and calls one handler.
 * Handlers and the tests' setters share tokens, codes, files, upload sessions and one counter
 * under mutex_. GoogleFakeTransport redirects the client's https requests to the fake but keeps
 * the host name, and FakeBrowser uses it to carry the sign-in redirect to the client's listener. A
 * sign-in code must be fetched before it can be exchanged for the tokens Drive calls need.
 */
#include "support/google_fake.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <regex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "sync/oauth.hpp"

namespace corvane::testing {

namespace {

using nlohmann::json;

constexpr std::uint64_t kFirstCreatedMs = 1'714'979'289'500;  // 2024-05-06T07:08:09.500Z

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// The result is a view into the target, so it must not outlive the request it came from.
std::string_view query_of(std::string_view target) {
  const auto question = target.find('?');
  return question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
}

// A missing parameter and an empty one look the same to callers. Form bodies share the query
// syntax, so the token and revoke handlers use this on them too.
std::string param(std::string_view query, std::string_view name) { return sync::query_value(query, name).value_or(""); }

ScriptedResponse json_answer(int status, const json& body, HeaderList headers = {}) {
  headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
  return ScriptedResponse::with(status, body.dump(), std::move(headers));
}

// An empty reason leaves the "errors" array empty, which gives a client an error that has a status
// and message but no reason to act on.
ScriptedResponse drive_error(int status, const std::string& reason, const std::string& message) {
  json errors = json::array();
  if (!reason.empty()) errors.push_back({{"reason", reason}, {"message", message}});
  return json_answer(status, {{"error", {{"code", status}, {"message", message}, {"errors", errors}}}});
}

// Whole seconds go through the UTC calendar and the remainder is put back as three digits: a value
// ending in 289500 ms formats second 289 and appends ".500Z". tm_year counts from 1900 and tm_mon
// from 0, hence the additions.
std::string iso_time(std::uint64_t ms) {
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

// Builds the three dot-separated segments of a JWT. The last one is fixed text, not a signature
// over the others, so only a client that reads the claims without verifying them accepts the
// token. Without an email the claim is left out, not set to null.
std::string id_token_for(const std::optional<std::string>& email) {
  json claims = {{"iss", "https://accounts.google.com"}, {"sub", "1"}};
  if (email) claims["email"] = *email;
  const std::string payload = claims.dump();
  const auto encode = [](std::string_view text) {
    return sync::base64url_encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  return encode(R"({"alg":"RS256"})") + "." + encode(payload) + ".c2lnbmF0dXJl";
}

std::string_view host_for(GoogleEndpoint endpoint) {
  switch (endpoint) {
    case GoogleEndpoint::authorize:
      return sync::kGoogleAuthHost;
    case GoogleEndpoint::token:
    case GoogleEndpoint::revoke:
      return sync::kGoogleTokenHost;
    default:
      return sync::kGoogleDriveHost;
  }
}

// Host names compare without regard to case. The casts matter because tolower is undefined for
// negative char values.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A connection that breaks in the middle of the answer. (A connection closed
// before any byte of the answer makes libcurl send the request again on a new
// one, which would hide the failure from the client under test.)
ScriptedResponse cut_off() {
  ScriptedResponse answer;
  // The header promises 1000 bytes and only 7 follow, so the client sees a good status and then a
  // body that ends short.
  answer.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial";
  return answer;
}

// Splits a multipart/related body into its parts; none when the framing is off.
std::optional<std::vector<std::string>> multipart_parts(std::string_view body, std::string_view boundary) {
  const std::string opening = "--" + std::string(boundary) + "\r\n";
  // The line break before a later boundary belongs to the delimiter, not to the part, so it must
  // not end up in the part's bytes.
  const std::string separator = "\r\n--" + std::string(boundary);
  if (!body.starts_with(opening)) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = opening.size();
  for (;;) {
    const auto end = body.find(separator, start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view part = body.substr(start, end - start);
    const auto blank = part.find("\r\n\r\n");
    if (blank == std::string_view::npos) return std::nullopt;
    // The blank line ends the part's own headers, which are dropped; 4 is its length. With
    // boundary "b", the body "--b\r\nH: 1\r\n\r\nX\r\n--b--\r\n" gives the single part "X".
    parts.emplace_back(part.substr(blank + 4));
    const std::string_view after = body.substr(end + separator.size());
    // The closing mark must be all that is left, so text after it makes the whole body malformed.
    if (after == "--\r\n") return parts;
    if (!after.starts_with("\r\n")) return std::nullopt;
    start = end + separator.size() + 2;
  }
}

}  // namespace

// Tests and handle() share these rules, so a request is counted under the endpoint that served it.
// The slash after "files" separates listing from access to one file. Create and upload_bytes share
// a path and differ by method; a PUT without an upload_id matches nothing and gets 404.
std::optional<GoogleEndpoint> endpoint_of(const RecordedRequest& request) {
  const std::string_view path = path_of(request.target);
  const std::string_view query = query_of(request.target);
  if (request.method == "GET" && path == "/o/oauth2/v2/auth") return GoogleEndpoint::authorize;
  if (request.method == "POST" && path == "/token") return GoogleEndpoint::token;
  if (request.method == "POST" && path == "/revoke") return GoogleEndpoint::revoke;
  if (request.method == "GET" && path == "/drive/v3/files") return GoogleEndpoint::list;
  if (request.method == "GET" && path.starts_with("/drive/v3/files/")) return GoogleEndpoint::download;
  if (request.method == "DELETE" && path.starts_with("/drive/v3/files/")) return GoogleEndpoint::remove;
  if (request.method == "POST" && path == "/upload/drive/v3/files") return GoogleEndpoint::create;
  if (request.method == "PUT" && path == "/upload/drive/v3/files" && !param(query, "upload_id").empty()) {
    return GoogleEndpoint::upload_bytes;
  }
  if (request.method == "PATCH" && path.starts_with("/upload/drive/v3/files/")) return GoogleEndpoint::update;
  return std::nullopt;
}

GoogleFake::GoogleFake() : GoogleFake(Options{}) {}

// email_ reads options_, not the moved-from parameter, so options_ must be declared ahead of it.
// The server's handler captures this, so the fake must stay at its address while the server runs.
GoogleFake::GoogleFake(Options options)
    : options_(std::move(options)),
      email_(options_.email),
      server_([this](const RecordedRequest& request) { return handle(request); }) {}

// A request parked by hold() would otherwise keep waiting on held_changed_ while the members are
// being destroyed.
GoogleFake::~GoogleFake() { release(); }

void GoogleFake::set_email(std::optional<std::string> email) {
  std::lock_guard lock(mutex_);
  email_ = std::move(email);
}
// No value grants exactly the requested scope, an empty string leaves "scope" out of the token
// answer, and other text is returned as it is.
void GoogleFake::set_granted_scope(std::optional<std::string> scope) {
  std::lock_guard lock(mutex_);
  granted_scope_ = std::move(scope);
}
void GoogleFake::set_issue_refresh_token(bool issue) {
  std::lock_guard lock(mutex_);
  issue_refresh_token_ = issue;
}
void GoogleFake::set_authorization_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  authorization_error_ = std::move(error);
}
// While a body is set, every token request that passes the client check gets it with status 200,
// whatever the grant, and no sign-in code is used up.
void GoogleFake::set_token_body(std::optional<std::string> body) {
  std::lock_guard lock(mutex_);
  token_body_ = std::move(body);
}
// Gives a test a working refresh token without a sign-in. The counter is shared with codes, ids
// and etags, so a number isn't handed out twice.
std::string GoogleFake::issue_refresh_token() {
  std::lock_guard lock(mutex_);
  const std::string refresh = "1//refresh-" + std::to_string(++counter_);
  refresh_tokens_.insert(refresh);
  return refresh;
}
// Sets a flag and leaves the set alone: refresh_tokens() still lists the tokens and revoking them
// still works, but the refresh grant refuses them, including ones issued afterwards.
void GoogleFake::invalidate_refresh_tokens() {
  std::lock_guard lock(mutex_);
  refresh_tokens_invalid_ = true;
}
// This is what ends access tokens here. The lifetime set below is only reported as expires_in; the
// fake doesn't time tokens out by itself.
void GoogleFake::expire_access_tokens() {
  std::lock_guard lock(mutex_);
  access_tokens_.clear();
}
void GoogleFake::set_token_lifetime_seconds(std::int64_t seconds) {
  std::lock_guard lock(mutex_);
  token_lifetime_seconds_ = seconds;
}
// Zero means the request's own pageSize decides; another value overrides it, which lets a test
// force paging with few files.
void GoogleFake::set_page_size(std::size_t size) {
  std::lock_guard lock(mutex_);
  page_size_ = size;
}
void GoogleFake::set_omit_etag(bool omit) {
  std::lock_guard lock(mutex_);
  omit_etag_ = omit;
}
void GoogleFake::tamper_next_download() {
  std::lock_guard lock(mutex_);
  tamper_next_download_ = true;
}
void GoogleFake::bump_manifest_etag_after_downloads(int count) {
  std::lock_guard lock(mutex_);
  bump_manifest_downloads_ = count;
}
// The text is parsed only when a first page is listed, so it has to be valid JSON even if its
// fields are odd.
void GoogleFake::add_raw_list_entry(std::string json_text) {
  std::lock_guard lock(mutex_);
  raw_list_entries_.push_back(std::move(json_text));
}
void GoogleFake::add_file_after_each_list(bool on) {
  std::lock_guard lock(mutex_);
  add_after_list_ = on;
}

std::string GoogleFake::add_file(const std::string& name, std::map<std::string, std::string> properties,
                                 std::string bytes) {
  std::lock_guard lock(mutex_);
  return create_file_locked(name, std::move(properties), std::move(bytes));
}

std::vector<FakeDriveFile> GoogleFake::files() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeDriveFile> all;
  for (const auto& [id, file] : files_) all.push_back(file);
  return all;
}

std::optional<FakeDriveFile> GoogleFake::file(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

// Faults queue up per endpoint, and each request there takes one from the front, so they strike in
// the order they were added.
void GoogleFake::fail(GoogleEndpoint endpoint, GoogleFault fault) {
  std::lock_guard lock(mutex_);
  faults_[endpoint].push_back(std::move(fault));
}

void GoogleFake::fail_times(GoogleEndpoint endpoint, int count, const GoogleFault& fault) {
  // fail() takes the lock itself, so it must not be held here.
  for (int i = 0; i < count; ++i) fail(endpoint, fault);
}

// Only one endpoint is held at a time; a second call replaces the first. Requests that are already
// past the check in handle() are not stopped.
void GoogleFake::hold(GoogleEndpoint endpoint) {
  std::lock_guard lock(mutex_);
  held_endpoint_ = endpoint;
}

void GoogleFake::release() {
  {
    // The change is made under the lock so that a handler about to sleep can't miss it. Notifying
    // after the block lets the woken handler take the lock at once.
    std::lock_guard lock(mutex_);
    held_endpoint_.reset();
  }
  held_changed_.notify_all();
}

// Counts the requests parked right now, not all that ever were, because handle() lowers the count
// when one moves on. False means the timeout came first.
bool GoogleFake::wait_until_held(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return held_changed_.wait_for(lock, timeout, [&] { return held_count_ >= count; });
}

std::vector<RecordedRequest> GoogleFake::requests_to(GoogleEndpoint endpoint) const {
  std::vector<RecordedRequest> matching;
  for (auto& request : server_.requests()) {
    if (endpoint_of(request) == endpoint) matching.push_back(std::move(request));
  }
  return matching;
}

std::vector<std::string> GoogleFake::revoked_tokens() const {
  std::lock_guard lock(mutex_);
  return revoked_;
}

std::set<std::string> GoogleFake::refresh_tokens() const {
  std::lock_guard lock(mutex_);
  return refresh_tokens_;
}

// The quotes are part of the value, as HTTP entity tags require. As with the other _locked
// methods, the caller already holds mutex_.
std::string GoogleFake::next_etag_locked() { return "\"etag-" + std::to_string(++counter_) + "\""; }

std::string GoogleFake::create_file_locked(const std::string& name, std::map<std::string, std::string> properties,
                                           std::string bytes) {
  FakeDriveFile file;
  // The id and the etag each take a step of the counter: starting from 0, the first file is "f1x"
  // with etag 2 and the second "f3x" with etag 4.
  file.id = "f" + std::to_string(++counter_) + "x";
  file.name = name;
  file.properties = std::move(properties);
  file.bytes = std::move(bytes);
  file.etag = next_etag_locked();
  // Files added one after another are one second apart. The step comes from the number stored now,
  // so after a removal a time can repeat.
  file.created_ms = kFirstCreatedMs + files_.size() * 1000;
  // Copied before the move below empties file.id.
  const std::string id = file.id;
  files_.emplace(id, std::move(file));
  return id;
}

std::string GoogleFake::file_json_locked(const FakeDriveFile& file) const {
  json properties = json::object();
  for (const auto& [key, value] : file.properties) properties[key] = value;
  // The size goes out as a string, the way Drive's JSON writes 64-bit numbers.
  return json{{"id", file.id},
              {"name", file.name},
              {"size", std::to_string(file.bytes.size())},
              {"createdTime", iso_time(file.created_ms)},
              {"appProperties", properties}}
      .dump();
}

// The order of the steps matters. A hold comes before the fault queue, so a fault queued while a
// request is parked still hits that request. Faults come before the token check, so they strike
// even when the access token is no longer valid.
ScriptedResponse GoogleFake::handle(const RecordedRequest& request) {
  const auto endpoint = endpoint_of(request);
  if (!endpoint) return ScriptedResponse::with(404, "no such endpoint");
  const auto host = request.header("Host");
  // The transport forwards the host the client asked for, so a call sent to the wrong Google host
  // is caught here although all of them reach the same port.
  if (!host || !equal_ignoring_case(*host, host_for(*endpoint))) return ScriptedResponse::with(421, "wrong host");

  std::optional<GoogleFault> fault;
  {
    std::unique_lock lock(mutex_);
    if (held_endpoint_ == endpoint) {
      ++held_count_;
      held_changed_.notify_all();
      // Waiting gives up mutex_, so tests can change state and other requests can run meanwhile.
      // The notification just before wakes wait_until_held().
      held_changed_.wait(lock, [&] { return held_endpoint_ != endpoint; });
      --held_count_;
    }
    auto& queue = faults_[*endpoint];
    if (!queue.empty()) {
      fault = std::move(queue.front());
      queue.pop_front();
    }
  }
  // This fault and the status fault answer before a handler runs, so stored state stays as it was.
  if (fault && fault->drop) return cut_off();
  if (fault && fault->status != 0) {
    ScriptedResponse answer = drive_error(fault->status, fault->reason, fault->message);
    if (fault->retry_after) answer.headers.emplace_back("Retry-After", *fault->retry_after);
    return answer;
  }

  // Drive wants a bearer token it handed out.
  const bool drive = *endpoint != GoogleEndpoint::authorize && *endpoint != GoogleEndpoint::token &&
                     *endpoint != GoogleEndpoint::revoke;
  if (drive) {
    const std::string authorization = request.header("Authorization").value_or("");
    // The lock ends with this block because the handlers take it themselves; keeping it would
    // deadlock. The prefix test runs first and keeps substr(7) from throwing on a short header.
    std::lock_guard lock(mutex_);
    if (!authorization.starts_with("Bearer ") || !access_tokens_.contains(authorization.substr(7))) {
      return drive_error(401, "authError", "Invalid Credentials");
    }
  }

  const std::string_view query = query_of(request.target);
  const std::string path(path_of(request.target));
  // For "/drive/v3/files/f1x" this gives "f1x". Endpoints without an id don't use it.
  const std::string id = path.substr(path.rfind('/') + 1);
  bool committed = false;
  ScriptedResponse answer;
  switch (*endpoint) {
    case GoogleEndpoint::authorize:
      answer = handle_authorize(request, query);
      break;
    case GoogleEndpoint::token:
      answer = handle_token(request);
      break;
    case GoogleEndpoint::revoke:
      answer = handle_revoke(request);
      break;
    case GoogleEndpoint::list:
      answer = handle_list(query);
      break;
    case GoogleEndpoint::download:
      answer = handle_download(id);
      break;
    case GoogleEndpoint::create:
      answer = handle_create(request, query, committed);
      break;
    case GoogleEndpoint::upload_bytes:
      answer = handle_upload_bytes(request, query, committed);
      break;
    case GoogleEndpoint::update:
      answer = handle_update(request, id, committed);
      break;
    case GoogleEndpoint::remove:
      answer = handle_remove(id, committed);
      break;
  }
  // What the handler stored stays stored while the client sees a broken answer, so a client that
  // blindly repeats a create ends up with two files.
  if (fault && fault->drop_after_commit) return cut_off();
  // Replaces the handler's whole header list, so Content-Type, ETag or Location are gone unless
  // the fault names them.
  if (fault && fault->extra_headers) answer.headers = *fault->extra_headers;
  return answer;
}

ScriptedResponse GoogleFake::handle_authorize(const RecordedRequest&, std::string_view query) {
  std::lock_guard lock(mutex_);
  const std::string redirect_uri = param(query, "redirect_uri");
  // The redirect must go to a loopback listener, and the challenge must be 43 characters long: a
  // SHA-256 digest has 256 bits, which at 6 bits a character needs 43 without padding.
  if (param(query, "client_id") != options_.client_id || !redirect_uri.starts_with("http://127.0.0.1:") ||
      param(query, "response_type") != "code" || param(query, "code_challenge_method") != "S256" ||
      param(query, "code_challenge").size() != 43 || param(query, "access_type") != "offline" ||
      param(query, "scope") != sync::requested_scope()) {
    return ScriptedResponse::with(400, "invalid authorization request");
  }
  const std::string state = param(query, "state");
  std::string location;
  if (authorization_error_) {
    // A refusal also travels as a redirect and repeats the state, so the client can match it to
    // the sign-in it started.
    location = redirect_uri + "/?" + sync::join_query({{"error", *authorization_error_}, {"state", state}});
  } else {
    const std::string code = "code-" + std::to_string(++counter_);
    // Kept so that handle_token() can check that the exchange comes from the client that began the
    // sign-in.
    codes_[code] = PendingCode{param(query, "code_challenge"), redirect_uri};
    location = redirect_uri + "/?" + sync::join_query({{"state", state}, {"code", code}, {"scope", "email"}});
  }
  return ScriptedResponse::with(302, "", {{"Location", location}});
}

ScriptedResponse GoogleFake::handle_token(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  // Client credentials are expected in the form, so an Authorization header is refused. The secret
  // is compared only when the options set one.
  if (request.header("Authorization")) return json_answer(400, {{"error", "invalid_request"}});
  const std::string& form = request.body;
  if (param(form, "client_id") != options_.client_id ||
      (options_.client_secret && param(form, "client_secret") != *options_.client_secret)) {
    return json_answer(401, {{"error", "invalid_client"}});
  }
  if (token_body_) return ScriptedResponse::with(200, *token_body_, {{"Content-Type", "application/json"}});

  const std::string grant = param(form, "grant_type");
  json answer;
  if (grant == "authorization_code") {
    const auto pending = codes_.find(param(form, "code"));
    if (pending == codes_.end()) return json_answer(400, {{"error", "invalid_grant"}});
    // Copied because erasing invalidates the iterator. The code is spent before the checks that
    // follow, so a failed exchange can't be tried again with it.
    const PendingCode code = pending->second;
    codes_.erase(pending);
    if (param(form, "redirect_uri") != code.redirect_uri) return json_answer(400, {{"error", "redirect_uri_mismatch"}});
    // Hashing the verifier must give the challenge stored at sign-in, which only the client that
    // chose the verifier can arrange.
    if (sync::pkce_challenge(param(form, "code_verifier")) != code.challenge) {
      return json_answer(400, {{"error", "invalid_grant"}, {"error_description", "code_verifier mismatch"}});
    }
    if (issue_refresh_token_) {
      const std::string refresh = "1//refresh-" + std::to_string(++counter_);
      refresh_tokens_.insert(refresh);
      answer["refresh_token"] = refresh;
    }
    // The email is read at exchange time, so a change made after the sign-in page still shows. The
    // refresh grant returns no id token.
    answer["id_token"] = id_token_for(email_);
  } else if (grant == "refresh_token") {
    if (refresh_tokens_invalid_ || !refresh_tokens_.contains(param(form, "refresh_token"))) {
      return json_answer(400, {{"error", "invalid_grant"}});
    }
  } else {
    return json_answer(400, {{"error", "unsupported_grant_type"}});
  }
  // Both grants end here. A new access token doesn't retire older ones, and a refresh token stays
  // usable after a refresh.
  const std::string access = "ya29.access-" + std::to_string(++counter_);
  access_tokens_.insert(access);
  answer["access_token"] = access;
  answer["expires_in"] = token_lifetime_seconds_;
  answer["token_type"] = "Bearer";
  const std::string scope = granted_scope_.value_or(sync::requested_scope());
  if (!granted_scope_ || !granted_scope_->empty()) answer["scope"] = scope;
  return json_answer(200, answer);
}

ScriptedResponse GoogleFake::handle_revoke(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  const std::string token = param(request.body, "token");
  // Only refresh tokens are known here; an access token, or a second revoke of the same token,
  // gets 400. Access tokens already issued keep working.
  if (!refresh_tokens_.contains(token)) return json_answer(400, {{"error", "invalid_token"}});
  refresh_tokens_.erase(token);
  revoked_.push_back(token);
  return ScriptedResponse::with(200);
}

ScriptedResponse GoogleFake::handle_list(std::string_view query) {
  std::lock_guard lock(mutex_);
  if (param(query, "spaces") != "appDataFolder") return drive_error(400, "invalid", "spaces must be appDataFolder");
  const std::string q = param(query, "q");
  std::optional<std::string> vault;
  // Just two query texts are accepted, this one and the plain "trashed = false", so a change in
  // how the client words its query shows up as an error. The vault value can't contain a quote.
  static const std::regex by_vault(R"(^appProperties has \{ key='vault' and value='([^']*)' \} and trashed = false$)");
  std::smatch match;
  if (std::regex_match(q, match, by_vault)) {
    vault = match[1];
  } else if (q != "trashed = false") {
    return drive_error(400, "invalidQuery", "Invalid Value");
  }
  std::size_t page_size = page_size_;
  std::size_t skip = 0;
  try {
    if (page_size == 0) page_size = std::stoul(param(query, "pageSize"));
    const std::string page_token = param(query, "pageToken");
    // Skips the five characters of "page-", so "page-2" resumes at index 2. A short token or text
    // that isn't a number throws, and the catch turns it into 400.
    if (!page_token.empty()) skip = std::stoul(page_token.substr(5));
  } catch (const std::exception&) {
    return drive_error(400, "invalid", "Invalid paging");
  }

  std::vector<const FakeDriveFile*> matching;
  for (const auto& [id, file] : files_) {
    if (vault) {
      const auto found = file.properties.find("vault");
      if (found == file.properties.end() || found->second != *vault) continue;
    }
    matching.push_back(&file);
  }
  json page = json::array();
  for (std::size_t i = skip; i < matching.size() && i < skip + page_size; ++i) {
    page.push_back(json::parse(file_json_locked(*matching[i])));
  }
  // Raw entries lead the first page only and count neither toward the page size nor toward the
  // next token.
  if (skip == 0) {
    json raw_first = json::array();
    for (const auto& raw : raw_list_entries_) raw_first.push_back(json::parse(raw));
    for (auto& item : page) raw_first.push_back(std::move(item));
    page = std::move(raw_first);
  }
  json answer = {{"files", page}};
  // With 5 matches and pages of 2, the tokens are "page-2" and "page-4"; the third page holds one
  // file and has no token, which ends the listing.
  if (skip + page_size < matching.size()) answer["nextPageToken"] = "page-" + std::to_string(skip + page_size);
  // Added once the answer is built, so this page doesn't show it. It has no vault property, so
  // only the unfiltered query finds it later.
  if (add_after_list_) create_file_locked("late", {{"corvane", "blob"}}, "late bytes");
  return json_answer(200, answer);
}

ScriptedResponse GoogleFake::handle_download(const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  if (found == files_.end()) return drive_error(404, "notFound", "File not found: " + id);
  std::string bytes = found->second.bytes;
  if (tamper_next_download_) {
    tamper_next_download_ = false;
    // Flips one bit of the first byte, so "a" becomes "A" and the length stays the same; an empty
    // file gains a byte. Only the copy changes, so the next download is intact again.
    bytes = bytes.empty() ? "x" : std::string(1, static_cast<char>(bytes[0] ^ 0x20)) + bytes.substr(1);
  }
  HeaderList headers = {{"Content-Type", "application/octet-stream"}};
  if (!omit_etag_) headers.emplace_back("ETag", found->second.etag);
  const auto kind = found->second.properties.find("corvane");
  // The answer already carries the old etag when the stored one moves on. An update based on this
  // download then gets 412, as if another client had written in between.
  if (bump_manifest_downloads_ > 0 && kind != found->second.properties.end() && kind->second == "manifest") {
    --bump_manifest_downloads_;
    found->second.etag = next_etag_locked();
  }
  return ScriptedResponse::with(200, std::move(bytes), std::move(headers));
}

// A multipart request stores the file at once. A resumable one only opens a session, and the file
// appears when handle_upload_bytes() receives the content.
ScriptedResponse GoogleFake::handle_create(const RecordedRequest& request, std::string_view query, bool& committed) {
  const std::string upload_type = param(query, "uploadType");
  const std::string content_type = request.header("Content-Type").value_or("");
  if (upload_type == "multipart") {
    const std::string prefix = "multipart/related; boundary=";
    if (!content_type.starts_with(prefix)) return drive_error(400, "badContent", "Bad content type");
    const auto parts = multipart_parts(request.body, content_type.substr(prefix.size()));
    if (!parts || parts->size() != 2) return drive_error(400, "badContent", "Malformed multipart body");
    // With exceptions off, bad JSON gives a discarded value that fails is_object(), so it ends in
    // a 400 answer instead of a throw.
    const json metadata = json::parse((*parts)[0], nullptr, false);
    if (!metadata.is_object() || metadata.value("parents", json::array()) != json::array({"appDataFolder"})) {
      return drive_error(400, "badContent", "Bad metadata");
    }
    std::map<std::string, std::string> properties;
    const json app_properties = metadata.value("appProperties", json::object());
    for (const auto& [key, value] : app_properties.items()) {
      properties[key] = value.get<std::string>();
    }
    std::lock_guard lock(mutex_);
    const std::string id = create_file_locked(metadata.value("name", ""), std::move(properties), (*parts)[1]);
    committed = true;
    return json_answer(200, json::parse(file_json_locked(files_.at(id))));
  }
  if (upload_type == "resumable") {
    const json metadata = json::parse(request.body, nullptr, false);
    if (!metadata.is_object() || request.header("X-Upload-Content-Length").value_or("").empty()) {
      return drive_error(400, "badContent", "Bad resumable start");
    }
    std::map<std::string, std::string> properties;
    const json app_properties = metadata.value("appProperties", json::object());
    for (const auto& [key, value] : app_properties.items()) {
      properties[key] = value.get<std::string>();
    }
    std::lock_guard lock(mutex_);
    const std::string session = "session-" + std::to_string(++counter_);
    upload_sessions_[session] = {metadata.value("name", ""), std::move(properties)};
    // The address names the real host; the client's transport brings it back to the fake, where
    // the upload_id marks it as an upload.
    return ScriptedResponse::with(
        200, "",
        {{"Location", "https://www.googleapis.com/upload/drive/v3/files?uploadType=resumable&upload_id=" + session}});
  }
  return drive_error(400, "badRequest", "Unknown upload type");
}

ScriptedResponse GoogleFake::handle_upload_bytes(const RecordedRequest& request, std::string_view query,
                                                 bool& committed) {
  std::lock_guard lock(mutex_);
  const auto session = upload_sessions_.find(param(query, "upload_id"));
  if (session == upload_sessions_.end()) return drive_error(404, "notFound", "No such upload session");
  // Copied out before the erase destroys the entry. A session works once, so repeating the PUT
  // after a lost answer gets 404 even though the file exists.
  auto [name, properties] = session->second;
  upload_sessions_.erase(session);
  const std::string id = create_file_locked(name, std::move(properties), request.body);
  committed = true;
  return json_answer(200, json::parse(file_json_locked(files_.at(id))));
}

ScriptedResponse GoogleFake::handle_update(const RecordedRequest& request, const std::string& id, bool& committed) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  if (found == files_.end()) return drive_error(404, "notFound", "File not found: " + id);
  // Guards against lost updates: a missing etag gets 428 and a stale one 412, with nothing
  // changed. Success issues a new etag, so of two writers holding the same one the second fails.
  // Name and properties are kept.
  const auto if_match = request.header("If-Match");
  if (!if_match) return drive_error(428, "preconditionRequired", "If-Match required");
  if (*if_match != found->second.etag) return drive_error(412, "conditionNotMet", "Precondition Failed");
  found->second.bytes = request.body;
  found->second.etag = next_etag_locked();
  committed = true;
  return json_answer(200, {{"id", id}});
}

ScriptedResponse GoogleFake::handle_remove(const std::string& id, bool& committed) {
  std::lock_guard lock(mutex_);
  // Erasing reports how many entries went, so removing the same id twice gives 204 and then 404.
  if (files_.erase(id) == 0) return drive_error(404, "notFound", "File not found: " + id);
  committed = true;
  return ScriptedResponse::with(204);
}

GoogleFakeTransport::GoogleFakeTransport(std::uint16_t fake_port)
    : port_(fake_port), client_([] {
        sync::HttpClientSettings settings;
        settings.protocols = "http";
        return settings;
      }()) {}

std::expected<sync::HttpResponse, sync::TransportError> GoogleFakeTransport::send(const sync::HttpRequest& request) {
  ++sends_;
  // The check sees the address the client asked for, before it becomes a plain loopback one.
  // Refused requests still count in sends_. The line below relies on the https prefix being there.
  if (auto allowed = sync::check_sync_url(request.url); !allowed) return std::unexpected(allowed.error());
  const std::string_view rest = std::string_view(request.url).substr(std::string_view("https://").size());
  const auto path_start = rest.find_first_of("/?#");
  std::string host(rest.substr(0, path_start));
  // Drops a port, so "host:443/a?b" gives host "host" and target "/a?b". An address without a path
  // gets "/".
  if (const auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
  sync::HttpRequest local = request;
  local.url = "http://127.0.0.1:" + std::to_string(port_) +
              (path_start == std::string_view::npos ? std::string("/") : std::string(rest.substr(path_start)));
  local.headers.insert(local.headers.begin(), {"Host", host});
  return sync::execute_request(client_, local);
}

FakeBrowser::FakeBrowser(std::uint16_t fake_port) : fake_port_(fake_port), transport_(fake_port) {}

// The visit threads use this object's mutex and answer list, so they have to finish before it goes
// away.
FakeBrowser::~FakeBrowser() {
  for (auto& visit : visits_) visit.join();
}

std::expected<void, std::string> FakeBrowser::open(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    // Recorded before the scripted failure is looked at, so failed attempts show up in opened()
    // too.
    opened_.push_back(url);
  }
  if (open_failure_) return std::unexpected(*open_failure_);
  auto answer = transport_.send({"GET", url, {}, ""});
  if (!answer) return std::unexpected(answer.error().text());
  const auto location = sync::find_header(*answer, "Location");
  if (answer->status != 302 || !location) return {};  // the page shows Google's error; nothing comes back
  const std::string prefix = "http://127.0.0.1:";
  if (!location->starts_with(prefix) || !follow_) return {};
  const std::string rest = location->substr(prefix.size());
  const auto slash = rest.find('/');
  // From "8123/?code=x" the port is 8123 and the target "/?code=x".
  const auto port = static_cast<std::uint16_t>(std::stoi(rest.substr(0, slash)));
  const std::string target = slash == std::string::npos ? "/" : rest.substr(slash);
  std::vector<std::string> preludes = preludes_;
  // The visit runs on its own thread so that open() returns before the listener has answered; a
  // caller that serves its listener only after open() would otherwise wait on itself. Preludes go
  // first, each on its own connection, and their replies are kept ahead of the redirect's.
  visits_.emplace_back([this, port, target, preludes] {
    for (const auto& prelude : preludes) {
      std::string reply = raw_exchange(port, prelude);
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(reply));
    }
    std::string reply = raw_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(reply));
  });
  return {};
}

std::vector<std::string> FakeBrowser::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::string> FakeBrowser::listener_answers() {
  // Joined without the lock, because the threads need it to store their replies. Clearing the list
  // keeps the destructor from joining them again. Replies from earlier calls stay in the result.
  for (auto& visit : visits_) visit.join();
  visits_.clear();
  std::lock_guard lock(mutex_);
  return answers_;
}

// Returns whatever arrived before the peer closed or time ran out, so a partial reply looks like a
// complete one, and a failed connection gives an empty string. The timeout covers reading only,
// not connecting or sending.
std::string raw_exchange(std::uint16_t port, std::string_view request, std::chrono::milliseconds timeout) {
  const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connection < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(connection);
    return {};
  }
  for (std::string_view left = request; !left.empty();) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(connection, left.data(), left.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  std::string reply;
  // One deadline for the whole reply: with 2000 ms allowed and data after 500, the next wait is at
  // most 1500. A peer that trickles bytes can't stretch it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[4096];
    const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    reply.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(connection);
  return reply;
}

}  // namespace corvane::testing
