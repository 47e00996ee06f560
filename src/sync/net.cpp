/*
 * Checks a URL against the host allow-list and runs one blocking libcurl transfer for it.
 * GoogleTransport::send calls check_sync_url first, so a refused URL never takes a handle.
 * execute_request then borrows an easy handle from the client's idle list, sets its options,
 * performs the transfer and returns the handle before it judges the result. The callbacks fill a
 * Transfer that lives on execute_request's stack and is moved into the response. Threads share the
 * idle list, whose mutex is held while a handle is taken or returned but not during a transfer.
 */
#include "sync/net.hpp"

#include <algorithm>
#include <mutex>

#include <curl/curl.h>

#include "base/ascii.hpp"
#include "base/http_header.hpp"
#include "base/try.hpp"
#include "base/unicode_text.hpp"
#include "base/utf8.hpp"

namespace corvane::sync {

namespace {

constexpr std::string_view kHttpsPrefix = "https://";
constexpr std::string_view kDefaultHttpsPort = "443";
// A request stalls when fewer bytes than this move per second for the stall
// time-out.
constexpr long kStallBytesPerSecond = 1;

std::unexpected<TransportError> refuse(std::string_view url) {
  return std::unexpected(TransportError::blocked(url_prefix_for_error(url)));
}

void initialise_curl() {
  // libcurl's global set-up must come before the first easy handle and run once per process,
  // however many clients are built.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer collects through libcurl's callbacks.
struct Transfer {
  HttpHeaders headers;
  std::string body;
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Tested before appending, so the body never grows past the cap: exactly 115,343,360 bytes pass,
  // one more aborts.
  if (transfer.body.size() + bytes > kMaxResponseBytes) {
    transfer.too_large = true;
    return 0;  // aborts the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return equal_ignoring_ascii_case(header.first, name); });
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // A new status line starts a new head (after an interim 1xx answer).
  if (line.starts_with("HTTP/")) {
    transfer.headers.clear();
    return line.size();
  }
  const auto field = parse_header_line(line);
  // The first value of a repeated name wins, whatever its case: "ETag: a" followed by "etag: b"
  // leaves only a.
  if (field && !has_header(transfer.headers, field->name)) {
    transfer.headers.emplace_back(std::string(field->name), std::string(field->value));
  }
  // libcurl fails the transfer unless the full length is returned, so ignored lines count as
  // consumed too.
  return line.size();
}

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string TransportError::text() const {
  if (kind == Kind::blocked) return "blocked request to a host outside the allow-list: " + detail;
  return "network error: " + detail;
}

std::string url_prefix_for_error(std::string_view url) {
  std::size_t index = 0;
  std::size_t characters = 0;
  // Steps by whole characters so that the cut cannot fall inside a multi-byte sequence: 120
  // two-byte characters give a prefix of 240 bytes.
  while (index < url.size() && characters < kBlockedUrlChars) {
    const auto decoded = decode_utf8_at(url, index);
    index += decoded ? decoded->length : 1;
    ++characters;
  }
  return std::string(url.substr(0, index));
}

std::expected<void, TransportError> check_sync_url(std::string_view url) {
  if (url.size() <= kHttpsPrefix.size() || !url.starts_with(kHttpsPrefix)) return refuse(url);
  // Some URL parsers read a backslash as a slash and would end the host at another place than the
  // code below.
  if (!is_clean_address_text(url, "\\")) return refuse(url);
  std::string_view authority = url.substr(kHttpsPrefix.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // In "a@b" the host is b, so text before an "@" could pass for an allowed host.
  if (authority.find('@') != std::string_view::npos) return refuse(url);
  std::string_view host = authority;
  // An explicit port must be exactly "443": "host:443" passes, while "host:" (empty port) and
  // "host:0443" are refused.
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    if (authority.substr(colon + 1) != kDefaultHttpsPort) return refuse(url);
    host = authority.substr(0, colon);
  }
  // The whole host must match, so a subdomain or a longer name that merely contains an allowed
  // host is refused.
  for (std::string_view allowed : {kGoogleAuthHost, kGoogleTokenHost, kGoogleDriveHost}) {
    if (equal_ignoring_ascii_case(host, allowed)) return {};
  }
  return refuse(url);
}

std::optional<std::string> find_header(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (equal_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) { initialise_curl(); }

// Frees only the handles in the idle list, so every transfer must have ended before the client is
// destroyed.
HttpClient::~HttpClient() {
  for (void* handle : idle_handles_) curl_easy_cleanup(static_cast<CURL*>(handle));
}

void* HttpClient::take_handle() {
  {
    std::lock_guard lock(idle_mutex_);
    if (!idle_handles_.empty()) {
      // Takes the handle returned last. The list grows to the largest number of transfers that ran
      // at once and shrinks only as handles are borrowed.
      void* handle = idle_handles_.back();
      idle_handles_.pop_back();
      // Forgets the last request's options; keeps its open connections.
      curl_easy_reset(static_cast<CURL*>(handle));
      return handle;
    }
  }
  // May be null; execute_request turns that into a network error.
  return curl_easy_init();
}

void HttpClient::give_back(void* handle) {
  std::lock_guard lock(idle_mutex_);
  idle_handles_.push_back(handle);
}

std::expected<HttpResponse, TransportError> execute_request(HttpClient& client, const HttpRequest& request) {
  CURL* curl = static_cast<CURL*>(client.take_handle());
  if (curl == nullptr) return std::unexpected(TransportError::network("could not start a request"));
  const HttpClientSettings& settings = client.settings();

  std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
  auto append_header = [&](const std::string& line) {
    // Appending to a non-empty list returns the same head pointer. Ownership is therefore released
    // before the reset, because resetting a unique_ptr to the pointer it already holds would free
    // the list.
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (extended != nullptr) {
      (void)header_list.release();
      header_list.reset(extended);
    }
  };
  for (const auto& [name, value] : request.headers) {
    // libcurl sends "Name;" for a header whose value is empty.
    append_header(value.empty() ? name + ";" : name + ": " + value);
  }
  // No "Expect: 100-continue" (libcurl adds it to large bodies and then waits
  // for the server's go-ahead), and no form type the caller did not ask for.
  append_header("Expect:");
  if (!has_header(request.headers, "Content-Type")) append_header("Content-Type:");

  Transfer transfer;
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, settings.protocols.c_str());
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, settings.protocols.c_str());
  // A followed redirect would go to an address check_sync_url never saw, so a 3xx is handed to the
  // caller.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connect_timeout.count()));
  // Together with the next option this bounds a standstill, not the total time: a slow transfer
  // that keeps moving may run on.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stall_timeout.count()));
  // Keeps libcurl from using signals for time-outs, which does not work in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

  const bool bodiless = request.body.empty() && (request.method == "GET" || request.method == "DELETE");
  if (bodiless) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so request.body must stay unchanged until the transfer
    // ends. The explicit size allows zero bytes inside the body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  const bool plain_get = bodiless && request.method == "GET";
  // The options above imply GET or POST; other methods replace just the verb. An empty DELETE is a
  // GET renamed, a PATCH is a POST renamed.
  if (!plain_get && request.method != "POST") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(curl);
  // Read before the handle goes back, since another thread may take and reset it at once.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The handle must not keep pointers into this call's header list.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  client.give_back(curl);

  // Comes first because the abort in on_body also sets a libcurl write error, whose text would
  // hide the real cause.
  if (transfer.too_large) return std::unexpected(TransportError::network("response too large"));
  if (code != CURLE_OK) return std::unexpected(TransportError::network(curl_easy_strerror(code)));
  return HttpResponse{static_cast<std::uint16_t>(status), std::move(transfer.headers), std::move(transfer.body)};
}

GoogleTransport::GoogleTransport() : client_(HttpClientSettings{}) {}

std::expected<HttpResponse, TransportError> GoogleTransport::send(const HttpRequest& request) {
  TRY(check_sync_url(request.url));
  return execute_request(client_, request);
}

std::shared_ptr<HttpTransport> make_sync_transport() { return std::make_shared<GoogleTransport>(); }

}  // namespace corvane::sync
