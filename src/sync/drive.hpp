#pragma once

// The RemoteStore over the Google Drive REST API (version 3), inside the
// account's hidden application-data space. The client adds the access token
// to every call, retries what is worth retrying with back-off, tells apart the
// few answers the engine acts on (changed meanwhile, gone, storage full,
// sign-in no longer accepted) and turns everything else into an error with
// Drive's own message.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "sync/clock.hpp"
#include "sync/drive_types.hpp"
#include "sync/net.hpp"
#include "sync/oauth.hpp"
#include "sync/remote_store.hpp"

namespace corvane::sync {

inline constexpr std::string_view kDriveFilesUrl = "https://www.googleapis.com/drive/v3/files";
inline constexpr std::string_view kDriveUploadUrl = "https://www.googleapis.com/upload/drive/v3/files";
/// The file fields asked for with every listing and upload.
inline constexpr std::string_view kDriveFileFields = "id,name,size,createdTime,appProperties";
inline constexpr std::string_view kDrivePageSize = "1000";
/// Bodies up to this size go up in one multipart request; larger ones resumably.
inline constexpr std::size_t kMultipartLimit = 5'242'880;
inline constexpr int kMaxDriveAttempts = 6;
/// The longest server-requested wait honoured.
inline constexpr std::chrono::seconds kMaxRetryAfter{60};
inline constexpr std::chrono::milliseconds kBaseBackoff{500};
/// The longest file id accepted.
inline constexpr std::size_t kMaxFileIdLength = 200;
/// How much of a non-JSON error body becomes the message.
inline constexpr std::size_t kDriveMessageChars = 160;

/// The text at "/error/errors/0/reason", or empty.
std::string drive_error_reason(std::string_view body);
/// The text at "/error/message"; else the body as text (invalid UTF-8
/// replaced) cut to 160 characters.
std::string drive_error_message(std::string_view body);

/// 2xx passes; 404 is Gone, 412 Changed, anything else Http with Drive's message.
std::expected<HttpResponse, DriveError> error_for_status(HttpResponse response);

/// The wait before the next attempt: a whole-second "Retry-After" (at most
/// 60 s), else 500 ms shifted left by `attempt` plus a jitter drawn from
/// `random`.
std::chrono::milliseconds retry_delay(int attempt, const HttpResponse* response, RandomSource& random);

/// 1 to 200 characters of A-Z a-z 0-9 "_" "-"; else Http 400 "invalid file id".
std::expected<void, DriveError> validate_file_id(std::string_view id);

/// A file resource, or none when it has no valid id.
std::optional<DriveFile> parse_drive_file(const JsonValue& value);

/// Drive's "YYYY-MM-DDTHH:MM:SS[.fff]Z" in milliseconds since 1970; 0 when it
/// cannot be read or lies before 1970.
std::uint64_t parse_created_time(std::string_view text);

/// The compact metadata of a new file: appProperties (keys in order, the last
/// of a repeated key winning), name, parents ["appDataFolder"].
std::string build_upload_metadata(std::string_view name, const RemoteProperties& properties);

class DriveClient final : public RemoteStore {
 public:
  /// `clock` provides the back-off sleep, `random` the jitter and the upload
  /// boundaries.
  DriveClient(std::shared_ptr<HttpTransport> transport, std::shared_ptr<TokenSource> tokens,
              std::shared_ptr<Clock> clock, std::shared_ptr<RandomSource> random);

  std::expected<std::vector<DriveFile>, DriveError> list(std::optional<std::string_view> vault_id) override;
  std::expected<RemoteContent, DriveError> get(std::string_view id) override;
  std::expected<DriveFile, DriveError> create(std::string_view name, const RemoteProperties& properties,
                                              std::string_view bytes) override;
  std::expected<void, DriveError> update(std::string_view id, std::string_view bytes,
                                         std::string_view expected_etag) override;
  std::expected<void, DriveError> remove(std::string_view id) override;

  /// Sends `request` with the access token, retrying as described above.
  std::expected<HttpResponse, DriveError> request_with_retry(const HttpRequest& request);

 private:
  std::expected<DriveFile, DriveError> finish_upload(std::expected<HttpResponse, DriveError> response);

  std::shared_ptr<HttpTransport> transport_;
  std::shared_ptr<TokenSource> tokens_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<RandomSource> random_;
};

}  // namespace corvane::sync
