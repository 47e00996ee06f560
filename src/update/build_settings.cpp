/*
 * Gathers what the updater must know about this build and process, and turns it into an
 * UpdateService and an InstallContext. The executable's path and the arguments are read from
 * /proc/self, so they describe the process as it runs. The same path serves twice: as the file an
 * installation replaces, and as the place where the clean-up looks for leftovers.
 */
#include "update/build_settings.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace corvane::update {

namespace {
constexpr std::string_view kVersion = CORVANE_VERSION;
}  // namespace

std::string running_version() { return std::string(kVersion); }

std::shared_ptr<UpdateService> make_update_service(const std::filesystem::path& data_folder,
                                                   const UpdateBuildSettings& settings) {
  auto origin = parse_update_base(settings.address, false);
  // Only an https origin can be parsed here; an invalid address keeps the client https-only too.
  DownloaderSettings downloads;
  downloads.https_only = !origin || origin->scheme == "https";
  downloads.ca_file = settings.ca_file;
  // The factory keeps its own copy of the download settings, because the service can call it after
  // this function has returned.
  return std::make_shared<UpdateService>(std::move(origin), UpdatePlatform::windows, running_version(), data_folder,
                                         [downloads] { return make_update_downloader(downloads); });
}

std::optional<std::filesystem::path> running_executable() {
  std::error_code error;
  // The error_code overload reports a failure without throwing, so an unreadable link simply
  // becomes nullopt.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < all.size();) {
    // Each argument in this file ends with a zero byte. "a\0\0b\0" gives "a", "" and "b": empty
    // arguments are kept, and the last zero byte adds no extra entry because start then equals the
    // size.
    const auto end = all.find('\0', start);
    arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

InstallContext make_install_context(const UpdateBuildSettings& settings, RestartHook restart) {
  InstallContext context;
  context.update_address = settings.address;
  context.public_key = settings.public_key;
  // An unknown executable path becomes an empty path here, not an error.
  context.install_path = running_executable().value_or(std::filesystem::path());
  context.arguments = process_arguments();
  context.restart = std::move(restart);
  return context;
}

void remove_previous_executable() {
  const auto executable = running_executable();
  // Both clean-up steps derive their targets from the executable's path, so without it nothing is
  // removed.
  if (!executable) return;
  ::unlink(previous_executable_path(*executable).c_str());
  // An installer killed mid-download leaves its partial file; without this they pile up.
  remove_leftover_downloads(*executable);
}

}  // namespace corvane::update
