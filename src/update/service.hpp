#pragma once

// UpdateService: the long-lived native state of the updater. It knows the
// running version, the platform it serves, the update origin of the build,
// the per-user settings in updates.json and the last newer release a check
// found, and offers the status, the automatic-check switch and the check.
// Every operation blocks on file and network work.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update/errors.hpp"
#include "update/net.hpp"
#include "update/origin.hpp"
#include "update/records.hpp"

namespace corvane::update {

/// Automatic checks run at most once in this many milliseconds (24 hours).
inline constexpr std::uint64_t kAutomaticCheckIntervalMs = 86'400'000;

class UpdateService {
 public:
  using DownloaderFactory = std::function<std::shared_ptr<UpdateDownloader>()>;

  /// `origin` is the parsed build address or the error parsing it gave;
  /// `factory` is called at most once, by the first check that needs it.
  UpdateService(std::expected<UpdateOrigin, UpdateError> origin, UpdatePlatform platform, std::string current_version,
                const std::filesystem::path& data_folder, DownloaderFactory factory);

  /// Never fails: an unreadable updates.json is the defaults.
  UpdateStatus status() const;

  /// Turns automatic checks on or off, keeping the last check's time.
  std::expected<UpdateStatus, UpdateError> set_auto(bool enabled);

  /// One check at `now` (milliseconds since 1970). An automatic one
  /// (`manual` false) is skipped unless automatic checks are on and the
  /// last one is 24 hours old; a second check while one runs answers BUSY.
  std::expected<UpdateCheckResult, UpdateError> check(bool manual, std::uint64_t now);

  /// check() at the wall clock's time (0 before 1970).
  std::expected<UpdateCheckResult, UpdateError> check_now(bool manual);

  /// A copy of the release of the last check that found a newer one.
  std::optional<UpdateRelease> last_found() const;

  const std::string& current_version() const { return current_version_; }
  UpdatePlatform platform() const { return platform_; }
  const std::expected<UpdateOrigin, UpdateError>& origin() const { return origin_; }
  const std::filesystem::path& state_path() const { return state_path_; }

  /// The shared downloader, made on first use.
  std::shared_ptr<UpdateDownloader> downloader();

 private:
  std::expected<UpdateCheckResult, UpdateError> fetch_and_decide();

  std::string current_version_;
  std::filesystem::path state_path_;
  mutable std::mutex settings_mutex_;  // every read and read-modify-write of updates.json
  std::expected<UpdateOrigin, UpdateError> origin_;
  DownloaderFactory downloader_factory_;
  std::mutex downloader_mutex_;
  std::shared_ptr<UpdateDownloader> downloader_;
  mutable std::mutex found_mutex_;
  std::optional<UpdateRelease> last_found_;
  UpdatePlatform platform_;
  std::atomic<bool> in_flight_{false};
};

}  // namespace corvane::update
