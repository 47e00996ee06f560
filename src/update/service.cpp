/*
 * Decides whether a newer release exists and remembers the answer. check() filters automatic calls
 * by the stored settings, claims the in-flight flag, records the time and hands over to
 * fetch_and_decide(), which downloads and parses the manifest and compares versions. The settings
 * file, the downloader and the last find each have their own mutex, and no method here holds two
 * at once.
 */
#include "update/service.hpp"

#include "update/manifest.hpp"
#include "update/settings_file.hpp"
#include "update/version.hpp"
#include "vault/file_time.hpp"

namespace corvane::update {

namespace {

constexpr std::uint16_t kOk = 200;

// Clears the in-flight flag when the check that set it ends, however it ends.
class InFlight {
 public:
  explicit InFlight(std::atomic<bool>& flag) : flag_(flag) {}
  ~InFlight() { flag_.store(false); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

// An origin that failed to parse is kept as its error; status() then reports updates as
// unsupported and check() refuses.
UpdateService::UpdateService(std::expected<UpdateOrigin, UpdateError> origin, UpdatePlatform platform,
                             std::string current_version, const std::filesystem::path& data_folder,
                             DownloaderFactory factory)
    : current_version_(std::move(current_version)),
      state_path_(data_folder / kUpdateSettingsFileName),
      origin_(std::move(origin)),
      downloader_factory_(std::move(factory)),
      platform_(platform) {}

UpdateStatus UpdateService::status() const {
  UpdateSettings settings;
  {
    std::lock_guard lock(settings_mutex_);
    settings = read_update_state(state_path_);
  }
  UpdateStatus status;
  status.supported = origin_.has_value() && platform_ != UpdatePlatform::other;
  status.platform = platform_;
  status.current_version = current_version_;
  status.automatic = settings.automatic;
  status.last_check_ms = settings.last_check_ms;
  if (origin_) status.host = origin_->host;
  status.found = last_found();
  return status;
}

std::expected<UpdateStatus, UpdateError> UpdateService::set_auto(bool enabled) {
  {
    std::lock_guard lock(settings_mutex_);
    UpdateSettings settings = read_update_state(state_path_);
    settings.automatic = enabled;
    if (auto written = write_update_state(state_path_, settings); !written) return std::unexpected(written.error());
  }
  // status() locks settings_mutex_ itself and std::mutex is not recursive, so the block above must
  // have released it.
  return status();
}

std::optional<UpdateRelease> UpdateService::last_found() const {
  std::lock_guard lock(found_mutex_);
  return last_found_;
}

std::shared_ptr<UpdateDownloader> UpdateService::downloader() {
  std::lock_guard lock(downloader_mutex_);
  if (!downloader_ && downloader_factory_) downloader_ = downloader_factory_();
  return downloader_;
}

std::expected<UpdateCheckResult, UpdateError> UpdateService::check(bool manual, std::uint64_t now) {
  if (!origin_ || platform_ == UpdatePlatform::other) {
    return std::unexpected(UpdateError(UpdateErrorCode::unsupported, std::string(kNotInThisBuildText)));
  }
  if (!manual) {
    UpdateSettings settings;
    {
      std::lock_guard lock(settings_mutex_);
      settings = read_update_state(state_path_);
    }
    if (settings.automatic != true) return CheckSkipped{CheckSkipped::Reason::not_enabled};
    // A clock standing before the recorded time does not hold checks back.
    if (settings.last_check_ms && now >= *settings.last_check_ms &&
        now - *settings.last_check_ms < kAutomaticCheckIntervalMs) {
      return CheckSkipped{CheckSkipped::Reason::checked_recently};
    }
  }
  // exchange sets and tests in one step, so of two simultaneous calls one goes on. The busy return
  // comes before InFlight exists and so leaves the other check's flag set.
  if (in_flight_.exchange(true)) return std::unexpected(UpdateError(UpdateErrorCode::busy, std::string(kBusyText)));
  InFlight clear_at_end(in_flight_);

  {
    // Recorded before the request, so a check that then fails still counts towards the interval,
    // manual ones included; if the time cannot be written, nothing is fetched. The file is read
    // afresh to keep a switch changed in the meantime.
    std::lock_guard lock(settings_mutex_);
    UpdateSettings settings = read_update_state(state_path_);
    settings.last_check_ms = now;
    if (auto written = write_update_state(state_path_, settings); !written) return std::unexpected(written.error());
  }
  return fetch_and_decide();
}

std::expected<UpdateCheckResult, UpdateError> UpdateService::fetch_and_decide() {
  const bool android = platform_ == UpdatePlatform::android;
  const std::string address = update_origin(*origin_, android ? kAndroidManifestPath : kDesktopManifestPath);
  const std::shared_ptr<UpdateDownloader> fetcher = downloader();
  if (auto guarded = guard_update_url(*origin_, address); !guarded) return std::unexpected(guarded.error());
  if (!fetcher) return std::unexpected(UpdateError(UpdateErrorCode::unsupported, std::string(kNotInThisBuildText)));

  std::string body;
  UpdateDownloadSink sink(body, kMaxManifestBytes);
  auto status = fetcher->download_update(address, sink);
  if (!status) return std::unexpected(status.error());
  if (*status != kOk) {
    return std::unexpected(
        UpdateError(UpdateErrorCode::http, std::string(kHttpStatusPrefix) + std::to_string(*status)));
  }
  auto release = android ? parse_android_manifest(body, *origin_) : parse_desktop_manifest(body, *origin_);
  if (!release) return std::unexpected(release.error());

  auto newer = is_newer_version(release->version, current_version_);
  if (!newer) return std::unexpected(newer.error());
  bool is_newer = *newer;
  // On Android the package's version code must rise too: from 1.4.0, whose code is 1,004,000, a
  // 1.5.0 package with code 1,004,000 is not newer. A current version that yields no code counts
  // as 0.
  if (const auto* package = std::get_if<AndroidPayload>(&release->payload)) {
    is_newer = is_newer && package->version_code > current_version_code(current_version_).value_or(0);
  }
  std::lock_guard lock(found_mutex_);
  if (is_newer) {
    // Copied before the move below empties the release. A failed check returns earlier and leaves
    // the previous find in place, while an up-to-date answer clears it.
    last_found_ = *release;
    return CheckAvailable{std::move(*release)};
  }
  last_found_.reset();
  return CheckUpToDate{current_version_};
}

std::expected<UpdateCheckResult, UpdateError> UpdateService::check_now(bool manual) {
  const std::int64_t now = now_ms();
  return check(manual, now < 0 ? 0 : static_cast<std::uint64_t>(now));
}

}  // namespace corvane::update
