/*
 * Runs one blocking GET per call through libcurl and streams the body of a 200 answer into a
 * DownloadTarget. The two callbacks note what they see in a Transfer on the caller's stack,
 * because libcurl's result code alone can't tell a refused status or a full target from a broken
 * connection. Once the transfer ends, download_update reads those notes in a fixed order to pick a
 * status or an UpdateError. Each call has its own handle and Transfer, and calls share only the
 * settings, which stay unchanged.
 */
#include "update/net.hpp"

#include <mutex>

#include <curl/curl.h>

#include "base/ascii.hpp"
#include "base/decimal.hpp"
#include "base/http_header.hpp"

namespace corvane::update {

namespace {

// A transfer stalls when fewer bytes than this move per second for the read time-out.
constexpr long kStallBytesPerSecond = 1;
constexpr std::uint16_t kOk = 200;

// Called from the downloader's constructor, so global setup precedes the first easy handle. The
// flag is shared by all downloaders in the process.
void initialise_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer knows while libcurl runs it.
struct Transfer {
  // Lets on_body ask for the response code while the transfer is still running.
  CURL* curl = nullptr;
  DownloadTarget* target = nullptr;
  bool head_seen = false;  // a final (non-1xx) status line arrived
  std::optional<std::uint64_t> content_length;
  // Set once the target's begin was called, which keeps that call to one per download.
  bool started = false;
  bool refused_for_status = false;  // the answer is not 200: its body is not read
  // The target's own text when it refused a chunk; libcurl would report just a write error.
  std::optional<std::string> target_refusal;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new head (an interim 1xx answer may come first).
    transfer.content_length.reset();
    // The first character after the space is the status class: "HTTP/1.1 100 Continue" leaves
    // head_seen false, "HTTP/2 200" sets it.
    const auto space = line.find(' ');
    transfer.head_seen = space != std::string_view::npos && line.substr(space + 1, 1) != "1";
    return line.size();
  }
  const auto field = parse_header_line(line);
  if (field && equal_ignoring_ascii_case(field->name, "Content-Length")) {
    transfer.content_length = parse_unsigned_decimal(field->value);
  }
  // libcurl aborts the transfer unless the callback answers the full byte count, so lines of no
  // interest are also reported as taken.
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (!transfer.started) {
    long status = 0;
    // The status is checked at the first chunk, before the target hears of the answer, so an error
    // page never reaches it.
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != kOk) {
      transfer.refused_for_status = true;
      return CURL_WRITEFUNC_ERROR;
    }
    transfer.started = true;
    transfer.target->begin(transfer.content_length);
  }
  auto written = transfer.target->write(std::string_view(data, bytes));
  if (!written) {
    transfer.target_refusal = std::move(written.error());
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

class CurlDownloader final : public UpdateDownloader {
 public:
  explicit CurlDownloader(DownloaderSettings settings) : settings_(std::move(settings)) { initialise_curl(); }

  std::expected<std::uint16_t, UpdateError> download_update(std::string_view address, DownloadTarget& target) override {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      return std::unexpected(
          UpdateError(UpdateErrorCode::offline, std::string(kUnreachablePrefix) + "could not start a request"));
    }
    // A string_view need not end in a null character, which libcurl requires, hence the copy.
    const std::string url(address);
    const char* protocols = settings_.https_only ? "https" : "http,https";
    const std::string ca_file = settings_.ca_file ? settings_.ca_file->string() : std::string();
    char error_text[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.curl = curl;
    transfer.target = &target;

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // With redirects off, a 302 comes back as a plain status, and no request goes to the address
    // it names.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.connect_timeout.count()));
    // Together with the read time-out this ends a stalled transfer, by default after 60 seconds
    // below 1 byte per second. No total time limit is set, so a slow but steady download may run
    // on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings_.read_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadChunkBytes));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    // Must be read before the cleanup frees the handle. It stays 0 when no answer came.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    // Comes first because on_body's refusal also makes code a write error. The second half catches
    // a non-200 answer without a body, for which on_body never ran.
    if (transfer.refused_for_status || (code == CURLE_OK && status != kOk)) {
      return static_cast<std::uint16_t>(status);
    }
    if (transfer.target_refusal) {
      // The cap is recognised by its text alone, so a target that wants TOO_LARGE must include
      // kOverCapText in its refusal.
      if (transfer.target_refusal->find(kOverCapText) != std::string::npos) {
        return std::unexpected(UpdateError(UpdateErrorCode::too_large, std::string(kLargerThanExpectedText)));
      }
      return std::unexpected(UpdateError(UpdateErrorCode::local, std::string(kSavePrefix) + *transfer.target_refusal));
    }
    if (code != CURLE_OK) {
      // libcurl may leave the buffer empty, in which case the general text for the code is used.
      const std::string detail = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code);
      const std::string_view prefix = transfer.head_seen ? kInterruptedPrefix : kUnreachablePrefix;
      return std::unexpected(UpdateError(UpdateErrorCode::offline, std::string(prefix) + detail));
    }
    // An empty 200 body never reached the write callback.
    if (!transfer.started) target.begin(transfer.content_length);
    return kOk;
  }

 private:
  DownloaderSettings settings_;
};

}  // namespace

std::expected<std::size_t, std::string> UpdateDownloadSink::write(std::string_view chunk) {
  // With a cap of 100 and 90 bytes written, a chunk of 10 is accepted and one of 11 is refused.
  // The refusal appends nothing, but earlier chunks stay in the buffer.
  if (written_ + chunk.size() > cap_) return std::unexpected(std::string(kOverCapText));
  target_.append(chunk);
  written_ += chunk.size();
  // Runs after the count is raised, so the callback sees a total that includes this chunk.
  if (progress_) progress_(written_);
  return chunk.size();
}

std::shared_ptr<UpdateDownloader> make_update_downloader(DownloaderSettings settings) {
  return std::make_shared<CurlDownloader>(std::move(settings));
}

std::shared_ptr<UpdateDownloader> make_update_downloader(bool https_only) {
  DownloaderSettings settings;
  settings.https_only = https_only;
  return make_update_downloader(std::move(settings));
}

}  // namespace corvane::update
