/*
 * Works out a name to show other devices and a folder for the program's files. Both look at the
 * environment first and then ask the system: the host name for the one, the user database for the
 * other. The name ends in a fixed text, so it has a fallback, while the folder can fail with a
 * reason.
 */
#include "lib/device.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {

constexpr std::string_view kDefaultDeviceName = "This computer";
constexpr mode_t kDataFolderMode = 0700;  // holds account files: other users keep out

// A relative HOME is passed over for the user database entry. An empty path means neither gave a
// folder, which resolve_data_folder turns into its error.
std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return {};
}

// Whether `text` is well-formed UTF-8.
bool well_formed_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    if ((byte & 0xE0) == 0xC0) {
      length = 2;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      code = byte & 0x07;
    } else
      return false;
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Only the shortest form counts: C0 80 decodes to 0, below 0x80, and is refused, while E2 82
    // AC gives 0x20AC and passes.
    const bool overlong =
        (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string device_name() {
  if (const char* value = std::getenv("COMPUTERNAME"); value != nullptr && well_formed_utf8(value)) return value;
  // Linux has no COMPUTERNAME: the host name tells this computer apart in the
  // other devices' conflict copies.
  char host[HOST_NAME_MAX + 1] = {};
  // The call is not given the last byte, which stays zero, so the name is terminated even when cut
  // short.
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' && well_formed_utf8(host)) return host;
  return std::string(kDefaultDeviceName);
}

std::expected<std::filesystem::path, std::string> resolve_data_folder() {
  std::filesystem::path config_home;
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored, as the
  // XDG base-directory rules say.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config_home = xdg;
  } else {
    const auto home = home_folder();
    if (home.empty()) return std::unexpected(std::string("could not find the home folder of this user"));
    config_home = home / ".config";
  }
  const auto folder = config_home / kAppIdentifier;
  std::error_code error;
  std::filesystem::create_directories(config_home, error);
  if (error) return std::unexpected("could not create " + config_home.string() + ": " + error.message());
  // mkdir sets the mode as the folder is made, which create_directories cannot. EEXIST is normal
  // on later starts; the check below then refuses a plain file of that name.
  if (::mkdir(folder.c_str(), kDataFolderMode) != 0 && errno != EEXIST)
    return std::unexpected("could not create " + folder.string() + ": " + std::strerror(errno));
  if (!std::filesystem::is_directory(folder, error)) return std::unexpected(folder.string() + " is not a folder");
  return folder;
}

}  // namespace corvane
