#pragma once

// The updater's own downloads: a blocking HTTP client that fetches one
// address of the update host into a capped target. It follows no redirect
// (a redirect is answered as its status), reads the body only of a 200
// answer, and turns every failure into an UpdateError with the user's text.
// Callers pass every address through guard_update_url first.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/errors.hpp"

namespace corvane::update {

/// The text of a sink's refusal of a chunk that would pass its cap. The
/// downloader recognises it and answers TOO_LARGE.
inline constexpr std::string_view kOverCapText = "corvane-update: body over the size cap";

/// The most bytes one body chunk carries.
inline constexpr std::size_t kDownloadChunkBytes = 65'536;

/// Where the body of a 200 answer goes.
class DownloadTarget {
 public:
  virtual ~DownloadTarget() = default;
  /// Told once before the first chunk: the answer's Content-Length, or none
  /// when the header is missing or not a plain decimal number.
  virtual void begin(std::optional<std::uint64_t> content_length) { (void)content_length; }
  /// Takes one chunk whole and answers its length, or refuses it with a text.
  virtual std::expected<std::size_t, std::string> write(std::string_view chunk) = 0;
};

/// A capped writer into a byte buffer: a chunk that would take the total past
/// the cap is refused whole (kOverCapText); a body of exactly the cap is accepted.
class UpdateDownloadSink final : public DownloadTarget {
 public:
  using Progress = std::function<void(std::uint64_t written)>;

  UpdateDownloadSink(std::string& target, std::uint64_t cap, Progress progress = {})
      : target_(target), progress_(std::move(progress)), cap_(cap) {}

  std::expected<std::size_t, std::string> write(std::string_view chunk) override;
  std::uint64_t written() const { return written_; }

 private:
  std::string& target_;
  Progress progress_;
  std::uint64_t written_ = 0;
  std::uint64_t cap_;
};

/// Settings of the downloader. The shipped one uses the defaults and the
/// system's certificate store; tests name a CA file of their own.
struct DownloaderSettings {
  bool https_only = true;
  std::chrono::seconds connect_timeout{20};
  /// The body stalls when it moves less than one byte a second for this long.
  std::chrono::seconds read_timeout{60};
  /// Trust only this CA bundle instead of the system's store.
  std::optional<std::filesystem::path> ca_file;
};

/// Fetches one address. Shared by every check; safe to call from several
/// threads at once.
class UpdateDownloader {
 public:
  virtual ~UpdateDownloader() = default;
  /// GET `address`. Answers the status; the target receives the body only
  /// when it is 200. Failures: OFFLINE "Couldn't reach the update server: …"
  /// (no answer), OFFLINE "The download was interrupted: …" (body read),
  /// TOO_LARGE "The download is larger than expected" (over the target's
  /// cap), LOCAL "Couldn't save the download: …" (another refusal of the target).
  virtual std::expected<std::uint16_t, UpdateError> download_update(std::string_view address,
                                                                    DownloadTarget& target) = 0;
};

/// The downloader over libcurl.
std::shared_ptr<UpdateDownloader> make_update_downloader(DownloaderSettings settings);
/// The shipped downloader: default settings, plain http refused when `https_only`.
std::shared_ptr<UpdateDownloader> make_update_downloader(bool https_only);

}  // namespace corvane::update
