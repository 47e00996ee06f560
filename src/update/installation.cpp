/*
 * Runs one installation from start to finish: checks that it may begin, asks the shell's updater
 * for the release, then downloads, verifies, installs and restarts. The steps run strictly in
 * order and the first failure ends the run, so nothing unverified reaches install. The release is
 * fetched anew and not taken from the earlier check, which is why its address and version are
 * judged again here.
 */
#include "update/installation.hpp"

#include "update/manifest.hpp"
#include "update/origin.hpp"
#include "update/version.hpp"

#include <curl/curl.h>

namespace corvane::update {

namespace {

// The URL parser's own verdict on the endpoint.
std::expected<void, UpdateError> parse_url(const std::string& endpoint) {
  CURLU* url = curl_url();
  if (url == nullptr) return std::unexpected(UpdateError(UpdateErrorCode::unsupported, "out of memory"));
  const CURLUcode code = curl_url_set(url, CURLUPART_URL, endpoint.c_str(), 0);
  // The handle is freed before the result is examined, so neither path leaks it; the error text
  // from curl_url_strerror does not depend on the handle.
  curl_url_cleanup(url);
  if (code != CURLUE_OK) return std::unexpected(UpdateError(UpdateErrorCode::unsupported, curl_url_strerror(code)));
  return {};
}

}  // namespace

std::expected<InstallResult, UpdateError> install_update(UpdateService& service, const InstallContext& context,
                                                         const ProgressEmitter& emit) {
  // The found release only opens the gate; its addresses are not used.
  if (!service.last_found())
    return std::unexpected(UpdateError(UpdateErrorCode::no_update, std::string(kCheckFirstText)));
  if (service.platform() != UpdatePlatform::windows) {
    return std::unexpected(UpdateError(UpdateErrorCode::unsupported, std::string(kWrongPlatformText)));
  }
  auto origin = parse_update_base(context.update_address, false);
  if (!origin) return std::unexpected(origin.error());
  const std::string endpoint = update_origin(*origin, kDesktopManifestPath);
  // The endpoint passes the same guard as a package address, and then libcurl's parser, before an
  // updater exists.
  if (auto guarded = guard_update_url(*origin, endpoint); !guarded) return std::unexpected(guarded.error());
  if (auto parsed = parse_url(endpoint); !parsed) return std::unexpected(parsed.error());

  // The values are matched to the config's fields by position, so their order must follow the
  // struct's declaration. The version callback asks only whether the two versions differ; which
  // one is newer is decided further down.
  ShellUpdaterConfig config{
      endpoint,
      *origin,
      [](std::string_view running, std::string_view release) { return version_differs(running, release); },
      service.current_version(),
      context.public_key,
      context.install_path,
      context.arguments,
      service.downloader(),
      context.restart};
  auto updater = context.make_updater(std::move(config));
  if (!updater) return std::unexpected(update_failed(updater.error()));

  auto release = (*updater)->check();
  // The answer has two layers: an error when the check failed, and an empty value when it
  // succeeded without a release. Errors other than BLOCKED are rewrapped as "Update failed: ".
  if (!release) {
    // A package address outside the update host keeps its own answer.
    if (release.error().code == UpdateErrorCode::blocked) return std::unexpected(release.error());
    return std::unexpected(update_failed(release.error().message));
  }
  if (!*release) return std::unexpected(UpdateError(UpdateErrorCode::no_update, std::string(kUpToDateText)));
  if (auto guarded = guard_update_url(*origin, (*release)->url); !guarded) return std::unexpected(guarded.error());
  // This refuses a downgrade: with 0.2.0 running, a release 0.1.9 differs but is not newer, so the
  // answer is NO_UPDATE before anything is downloaded.
  auto newer = is_newer_version((*release)->version, service.current_version());
  if (!newer) return std::unexpected(newer.error());
  if (!*newer) return std::unexpected(UpdateError(UpdateErrorCode::no_update, std::string(kUpToDateText)));

  ProgressState progress;
  auto downloaded = (*updater)->download(**release, [&](std::uint64_t length, std::uint64_t total) {
    // length is the size of one chunk, so the sum is kept here: chunks of 4,000 and 6,000 bytes
    // report 4,000 and then 10,000.
    progress.downloaded += length;
    emit_update_progress(progress, progress.downloaded, total, emit);
  });
  if (!downloaded) return std::unexpected(update_failed(downloaded.error()));
  // Verification must stay between download and install, because install takes no release and
  // gives no second chance to reject the package.
  if (auto verified = (*updater)->verify(**release); !verified) return std::unexpected(update_failed(verified.error()));
  if (auto installed = (*updater)->install(); !installed) return std::unexpected(update_failed(installed.error()));
  if (auto restarted = (*updater)->restart(); !restarted) return std::unexpected(update_failed(restarted.error()));
  return InstallResult::installer_opened;
}

}  // namespace corvane::update
