/*
 * Talks to Google Drive over HTTP and turns its answers into file records, raw content or typed
 * errors. The public operations check ids before building a URL, then send through one shared loop
 * that adds the access token, waits and retries. That loop also hands back answers it does not
 * retry, including 404 and 412, so callers pass its result through the status check before reading
 * a body. Pure helpers read JSON, header values and creation times. No state is kept between calls
 * here beyond the shared transport, token source, clock and random source.
 */
#include "sync/drive.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

#include "base/decimal.hpp"
#include "base/try.hpp"
#include "base/unicode_text.hpp"
#include "sync/ids.hpp"

namespace corvane::sync {

namespace {

constexpr std::string_view kMultipartBoundaryPrefix = "corvane-";
constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJsonUtf8 = "application/json; charset=UTF-8";
// Spare room for the boundaries and part headers of a multipart body. It only sizes a reservation,
// so a longer preamble costs a reallocation and nothing else.
constexpr std::size_t kMultipartOverhead = 512;
constexpr std::int64_t kMsPerDay = 86'400'000;

bool is_id_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_valid_file_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxFileIdLength && std::all_of(id.begin(), id.end(), is_id_character);
}

// Empty text fails, so callers need no check of their own before converting, and signs and spaces
// are refused.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal whole number with an optional leading "+"; none on overflow.
std::optional<std::uint64_t> parse_plain_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_unsigned_decimal(text);
}

// Accepts one to four digits whose value lies within the inclusive bounds. The length cap keeps
// the number well inside an int, so the conversion cannot overflow and its result needs no check.
// Leading zeros are fine: "07" gives 7.
std::optional<int> parse_small(std::string_view text, int lowest, int highest) {
  if (!all_digits(text) || text.size() > 4) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero, so negative years are shifted by 399 first to round down:
  // year -1 lands in era -1 as year of era 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // March counts as month 0 and February as month 11. The fraction yields the days before the
  // month: April is month 1, and (153 + 2) / 5 is 31, the length of March.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Answers null for a missing path as well as for a JSON exception, so callers have one failure to
// test. The result points into `document` and must not outlive it.
const JsonValue* at_pointer(const JsonValue& document, const char* pointer) {
  try {
    const JsonValue::json_pointer path(pointer);
    if (!document.contains(path)) return nullptr;
    return &document.at(path);
  } catch (const nlohmann::json::exception&) {
    return nullptr;
  }
}

// Copies the string out, because the parsed document it lives in ends with this call. Unparsable
// JSON, a missing path and a value that is not a string all give empty text.
std::string text_at(std::string_view body, const char* pointer) {
  auto document = parse_strict_json(body);
  if (!document) return {};
  const JsonValue* found = at_pointer(*document, pointer);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a network failure while getting a token counts as being offline. Any other token failure,
// including other transport errors, is reported as a sign-in problem with its own text.
DriveError drive_error_for_token(const SignInError& error) {
  if (error.kind == SignInError::Kind::transport && error.transport_error.kind == TransportError::Kind::network) {
    return DriveError::offline(error.transport_error.text());
  }
  return DriveError{DriveError::Kind::sign_in, 0, error.text()};
}

// None covers both a body that is not valid JSON and a resource without a valid id.
std::optional<DriveFile> parse_upload(const HttpResponse& response) {
  auto document = parse_strict_json(response.body);
  if (!document) return std::nullopt;
  return parse_drive_file(*document);
}

}  // namespace

std::string drive_error_reason(std::string_view body) { return text_at(body, "/error/errors/0/reason"); }

// The fallback also applies to valid JSON that has no string at that path, so an HTML error page
// or an unusual JSON answer still leaves something to show.
std::string drive_error_message(std::string_view body) {
  if (auto document = parse_strict_json(body)) {
    const JsonValue* found = at_pointer(*document, "/error/message");
    if (found != nullptr && found->is_string()) return found->get<std::string>();
  }
  return lossy_utf8_prefix(body, kDriveMessageChars);
}

// Takes the response by value so that a success passes its body on to the caller.
std::expected<HttpResponse, DriveError> error_for_status(HttpResponse response) {
  if (response.status >= 200 && response.status <= 299) return response;
  if (response.status == 404) return std::unexpected(DriveError::gone());
  if (response.status == 412) return std::unexpected(DriveError::changed());
  return std::unexpected(DriveError::http(response.status, drive_error_message(response.body)));
}

// The server's wait replaces the back-off entirely, without jitter. A header that is not a whole
// number, such as an HTTP date, falls through to the back-off.
std::chrono::milliseconds retry_delay(int attempt, const HttpResponse* response, RandomSource& random) {
  if (response != nullptr) {
    if (const auto retry_after = find_header(*response, "Retry-After")) {
      if (const auto seconds = parse_plain_unsigned(trim_ascii(*retry_after))) {
        // The cap is applied to the plain integer, before the conversion to a duration, so a huge
        // header value cannot overflow it.
        const auto capped = std::min<std::uint64_t>(*seconds, kMaxRetryAfter.count());
        return std::chrono::seconds(capped);
      }
    }
  }
  const std::string token = random_urlsafe_token(random);
  // The jitter is the character code of a random token's first character, in milliseconds, and
  // stays below 250. With "A" (65) the first wait is 500 * 2 + 65 = 1065 ms.
  int jitter = static_cast<unsigned char>(token.front());
  if (jitter >= 250) jitter -= 250;
  return kBaseBackoff * (1 << attempt) + std::chrono::milliseconds(jitter);
}

// Ids are pasted unescaped into request URLs, so this check must come first: it keeps out "/", "?"
// and the like, which would change what the URL addresses. The 400 is made locally; nothing is
// sent.
std::expected<void, DriveError> validate_file_id(std::string_view id) {
  if (!is_valid_file_id(id)) return std::unexpected(DriveError::http(400, "invalid file id"));
  return {};
}

// Splits the text at its separators instead of at fixed columns, so fields may be shorter than the
// usual two digits. The 0 for unreadable text also means that callers ordering files by creation
// time see such a file as the oldest.
std::uint64_t parse_created_time(std::string_view text) {
  if (!text.ends_with('Z')) return 0;
  text.remove_suffix(1);
  const auto t = text.find('T');
  if (t == std::string_view::npos) return 0;
  const std::string_view date = text.substr(0, t);
  const std::string_view time = text.substr(t + 1);

  // The year may carry a sign, so the month starts after the second-to-last "-".
  const auto day_dash = date.rfind('-');
  // A dash at position 0 can only be a sign. Ruling it out here also keeps `day_dash - 1` from
  // wrapping round in the next search.
  if (day_dash == std::string_view::npos || day_dash == 0) return 0;
  const auto month_dash = date.rfind('-', day_dash - 1);
  if (month_dash == std::string_view::npos || month_dash == 0) return 0;
  std::string_view year_text = date.substr(0, month_dash);
  bool negative = false;
  if (year_text.starts_with('-') || year_text.starts_with('+')) {
    negative = year_text.front() == '-';
    year_text.remove_prefix(1);
  }
  // Nine digits at most, so the year fits its integer and the conversion cannot fail.
  if (!all_digits(year_text) || year_text.size() > 9) return 0;
  std::int64_t year = 0;
  std::from_chars(year_text.data(), year_text.data() + year_text.size(), year);
  if (negative) year = -year;
  const auto month = parse_small(date.substr(month_dash + 1, day_dash - month_dash - 1), 1, 12);
  const auto day = parse_small(date.substr(day_dash + 1), 1, 31);

  const auto first_colon = time.find(':');
  // Without a first colon the search is skipped, since adding 1 to `npos` would wrap to 0 and
  // search from the start.
  const auto second_colon = first_colon == std::string_view::npos ? first_colon : time.find(':', first_colon + 1);
  if (second_colon == std::string_view::npos) return 0;
  const auto hours = parse_small(time.substr(0, first_colon), 0, 23);
  const auto minutes = parse_small(time.substr(first_colon + 1, second_colon - first_colon - 1), 0, 59);
  std::string_view seconds_text = time.substr(second_colon + 1);
  std::string fraction;
  if (const auto dot = seconds_text.find('.'); dot != std::string_view::npos) {
    const std::string_view digits = seconds_text.substr(dot + 1);
    if (!all_digits(digits)) return 0;
    fraction = std::string(digits);
    seconds_text = seconds_text.substr(0, dot);
  }
  // 60 is let through for leap seconds; 23:59:60 comes out as the first moment of the next day.
  const auto seconds = parse_small(seconds_text, 0, 60);
  if (!month || !day || !hours || !minutes || !seconds) return 0;
  // Pads, then cuts to three digits without rounding: "5" becomes "500", "123456" becomes "123",
  // and no fraction becomes "000". The text is therefore always three digits and the parse below
  // always has a value.
  const std::string milliseconds_text = (fraction + "000").substr(0, 3);
  const int milliseconds = *parse_small(milliseconds_text, 0, 999);

  const std::int64_t days = days_from_civil(year, *month, *day);
  // The time of day is never negative, so a negative day count alone marks a moment before 1970,
  // which the unsigned result could not hold.
  if (days < 0) return 0;
  // For "1970-01-02T00:00:01.5Z" the day count is 1, and 86,400,000 + 1,000 + 500 gives
  // 86,401,500.
  return static_cast<std::uint64_t>(days * kMsPerDay + *hours * 3'600'000LL + *minutes * 60'000LL + *seconds * 1000LL +
                                    milliseconds);
}

// Only the id is essential, because later calls address the file by it. Other fields that are
// missing or of the wrong type keep their defaults, so one odd field does not hide the file.
std::optional<DriveFile> parse_drive_file(const JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  const auto id = value.find("id");
  if (id == value.end() || !id->is_string() || !is_valid_file_id(id->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  DriveFile file;
  file.id = id->get<std::string>();
  if (const auto name = value.find("name"); name != value.end() && name->is_string())
    file.name = name->get<std::string>();
  // Drive sends 64-bit sizes as JSON strings, so a JSON number is not read and leaves the size at
  // 0.
  if (const auto size = value.find("size"); size != value.end() && size->is_string()) {
    file.size = parse_plain_unsigned(size->get_ref<const std::string&>()).value_or(0);
  }
  if (const auto properties = value.find("appProperties"); properties != value.end() && properties->is_object()) {
    for (const auto& [key, property] : properties->items()) {
      if (property.is_string()) file.app_properties.emplace_back(key, property.get<std::string>());
    }
  }
  if (const auto created = value.find("createdTime"); created != value.end() && created->is_string()) {
    file.created_ms = parse_created_time(created->get_ref<const std::string&>());
  }
  return file;
}

std::string build_upload_metadata(std::string_view name, const RemoteProperties& properties) {
  std::map<std::string, std::string> sorted;
  // Assignment rather than `emplace`, so that a later duplicate key overwrites the earlier one.
  for (const auto& [key, value] : properties) sorted[key] = value;
  JsonRecord app_properties = JsonRecord::object();
  for (const auto& [key, value] : sorted) app_properties[key] = value;
  JsonRecord metadata{{"appProperties", std::move(app_properties)},
                      {"name", std::string(name)},
                      {"parents", JsonRecord::array({"appDataFolder"})}};
  // Names and properties come from vault paths, which are UTF-8.
  return write_compact_json(metadata).value_or("{}");
}

DriveClient::DriveClient(std::shared_ptr<HttpTransport> transport, std::shared_ptr<TokenSource> tokens,
                         std::shared_ptr<Clock> clock, std::shared_ptr<RandomSource> random)
    : transport_(std::move(transport)),
      tokens_(std::move(tokens)),
      clock_(std::move(clock)),
      random_(std::move(random)) {}

// Makes up to `kMaxDriveAttempts` counted attempts; with six, there are at most five waits, 1, 2,
// 4, 8 and 16 seconds plus jitter unless the server names its own. A returned response is not
// necessarily a success: statuses not handled here go back as they are.
std::expected<HttpResponse, DriveError> DriveClient::request_with_retry(const HttpRequest& request) {
  int attempts = 0;
  bool refreshed = false;
  for (;;) {
    auto token = tokens_->access_token(false);
    if (!token) return std::unexpected(drive_error_for_token(token.error()));
    // Each round starts from a fresh copy of the request, so authorization headers do not pile up
    // and a renewed token takes effect.
    HttpRequest authorised = request;
    authorised.headers.emplace_back("Authorization", "Bearer " + *token);
    const int attempt = attempts + 1;

    auto sent = transport_->send(authorised);
    if (!sent) {
      // A blocked request is reported at once, with status 0 because no answer came; other
      // transport failures are retried.
      if (sent.error().kind == TransportError::Kind::blocked) {
        return std::unexpected(DriveError::http(0, "blocked request: " + sent.error().detail));
      }
      if (attempt == kMaxDriveAttempts) return std::unexpected(DriveError::offline(sent.error().text()));
      clock_->sleep(retry_delay(attempt, nullptr, *random_));
      attempts = attempt;
      continue;
    }

    HttpResponse& response = *sent;
    bool retry = false;
    // The first 401 forces a token renewal and resends without a wait. `attempts` stays unchanged,
    // so the renewal costs no attempt; a second 401 in the same call ends it.
    if (response.status == 401) {
      if (refreshed) {
        return std::unexpected(
            DriveError{DriveError::Kind::sign_in, 0, "Google no longer accepts this sign-in; sign in again"});
      }
      refreshed = true;
      auto renewed = tokens_->access_token(true);
      if (!renewed) return std::unexpected(drive_error_for_token(renewed.error()));
      continue;
    }
    // Drive uses 403 for several causes, so the reason in the body decides: full storage ends the
    // call, rate limits are retried, and anything else goes back to the caller.
    if (response.status == 403) {
      const std::string reason = drive_error_reason(response.body);
      if (reason == "storageQuotaExceeded") return std::unexpected(DriveError{DriveError::Kind::quota_full, 0, {}});
      retry = reason == "rateLimitExceeded" || reason == "userRateLimitExceeded";
    } else if (response.status == 429 || response.status >= 500) {
      retry = true;
    }
    if (!retry) return std::move(response);
    if (attempt == kMaxDriveAttempts) {
      return std::unexpected(DriveError::http(response.status, drive_error_message(response.body)));
    }
    clock_->sleep(retry_delay(attempt, &response, *random_));
    attempts = attempt;
  }
}

// Gathers all pages before answering. A failure on a later page fails the whole call, so callers
// never take a partial listing for a complete one.
std::expected<std::vector<DriveFile>, DriveError> DriveClient::list(std::optional<std::string_view> vault_id) {
  // The id goes into Drive's query language: only the id form may reach it.
  if (vault_id && !is_valid_vault_id(*vault_id)) return std::unexpected(DriveError::http(400, "invalid vault id"));
  const std::string query =
      vault_id ? "appProperties has { key='vault' and value='" + std::string(*vault_id) + "' } and trashed = false"
               : std::string("trashed = false");
  std::vector<DriveFile> files;
  std::optional<std::string> page_token;
  for (;;) {
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"spaces", "appDataFolder"},
        {"pageSize", std::string(kDrivePageSize)},
        {"q", query},
        {"fields", "nextPageToken,files(" + std::string(kDriveFileFields) + ")"}};
    if (page_token) parameters.emplace_back("pageToken", *page_token);
    auto response =
        TRY(request_with_retry({"GET", std::string(kDriveFilesUrl) + "?" + join_query(parameters), {}, ""}));
    auto checked = TRY(error_for_status(std::move(response)));
    auto document = parse_strict_json(checked.body);
    if (!document) return std::unexpected(DriveError::http(checked.status, "unexpected list response"));
    if (document->is_object()) {
      if (const auto listed = document->find("files"); listed != document->end() && listed->is_array()) {
        for (const auto& element : *listed) {
          // Entries without a valid id are dropped silently and do not fail the listing.
          if (auto file = parse_drive_file(element)) files.push_back(std::move(*file));
        }
      }
      const auto next = document->find("nextPageToken");
      // An empty token counts as no further page; otherwise the same query is repeated with the
      // new token.
      if (next != document->end() && next->is_string() && !next->get_ref<const std::string&>().empty()) {
        page_token = next->get<std::string>();
        continue;
      }
    }
    return files;
  }
}

std::expected<RemoteContent, DriveError> DriveClient::get(std::string_view id) {
  TRY(validate_file_id(id));
  auto response =
      TRY(request_with_retry({"GET", std::string(kDriveFilesUrl) + "/" + std::string(id) + "?alt=media", {}, ""}));
  auto checked = TRY(error_for_status(std::move(response)));
  // The body is moved out first, which leaves the headers intact for the lookup. A missing ETag is
  // passed on as an empty optional, and the engine refuses to go on from a manifest without one.
  return RemoteContent{std::move(checked.body), find_header(checked, "ETag")};
}

// Takes the unopened result of the send, so that both upload routes share the same handling: a
// send error passes through, then the status is checked, then the file resource is parsed.
std::expected<DriveFile, DriveError> DriveClient::finish_upload(std::expected<HttpResponse, DriveError> response) {
  auto checked = TRY(error_for_status(TRY(std::move(response))));
  auto file = parse_upload(checked);
  if (!file) return std::unexpected(DriveError::http(checked.status, "unexpected upload response"));
  return std::move(*file);
}

std::expected<DriveFile, DriveError> DriveClient::create(std::string_view name, const RemoteProperties& properties,
                                                         std::string_view bytes) {
  const std::string metadata = build_upload_metadata(name, properties);
  const std::string fields = "&fields=" + std::string(kDriveFileFields);
  if (bytes.size() <= kMultipartLimit) {
    std::string boundary;
    // The boundary must not occur in the content, or the receiver would end the part early, so a
    // new one is drawn until it is absent.
    do {
      boundary = std::string(kMultipartBoundaryPrefix) + random_urlsafe_token(*random_);
    } while (bytes.find(boundary) != std::string_view::npos);
    std::string body;
    body.reserve(bytes.size() + metadata.size() + kMultipartOverhead);
    // The multipart form expects the metadata part first and the content second.
    body += "--" + boundary + "\r\nContent-Type: " + std::string(kJsonUtf8) + "\r\n\r\n" + metadata;
    body += "\r\n--" + boundary + "\r\nContent-Type: " + std::string(kOctetStream) + "\r\n\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";
    return finish_upload(request_with_retry({"POST",
                                             std::string(kDriveUploadUrl) + "?uploadType=multipart" + fields,
                                             {{"Content-Type", "multipart/related; boundary=" + boundary}},
                                             std::move(body)}));
  }

  // The resumable route takes two requests: this one sends only the metadata and announces the
  // content's type and size, and the "Location" of its answer is where the bytes then go in a
  // single PUT.
  auto started = TRY(request_with_retry({"POST",
                                         std::string(kDriveUploadUrl) + "?uploadType=resumable" + fields,
                                         {{"Content-Type", std::string(kJsonUtf8)},
                                          {"X-Upload-Content-Type", std::string(kOctetStream)},
                                          {"X-Upload-Content-Length", std::to_string(bytes.size())}},
                                         metadata}));
  auto session = TRY(error_for_status(std::move(started)));
  const auto location = find_header(session, "Location");
  if (!location) return std::unexpected(DriveError::http(session.status, "no upload session"));
  return finish_upload(
      request_with_retry({"PUT", *location, {{"Content-Type", std::string(kOctetStream)}}, std::string(bytes)}));
}

// The write is conditional on `expected_etag`: if the file has changed since that tag was read,
// the server answers 412, which becomes `changed`, and the engine reports the run as busy instead
// of overwriting the other write.
std::expected<void, DriveError> DriveClient::update(std::string_view id, std::string_view bytes,
                                                    std::string_view expected_etag) {
  TRY(validate_file_id(id));
  auto response =
      request_with_retry({"PATCH",
                          std::string(kDriveUploadUrl) + "/" + std::string(id) + "?uploadType=media&fields=id",
                          {{"Content-Type", "application/json"}, {"If-Match", std::string(expected_etag)}},
                          std::string(bytes)});
  TRY(error_for_status(TRY(std::move(response))));
  return {};
}

std::expected<void, DriveError> DriveClient::remove(std::string_view id) {
  TRY(validate_file_id(id));
  auto response = TRY(request_with_retry({"DELETE", std::string(kDriveFilesUrl) + "/" + std::string(id), {}, ""}));
  auto checked = error_for_status(std::move(response));
  // A file that is already gone counts as removed, so repeating a removal succeeds, also when an
  // earlier attempt took effect but its answer was lost.
  if (!checked && checked.error().kind != DriveError::Kind::gone) return std::unexpected(checked.error());
  return {};
}

}  // namespace corvane::sync
