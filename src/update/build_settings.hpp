#pragma once

// The updater's settings of the build and of this process: the update
// address and the public key (CMake cache strings CORVANE_UPDATE_ADDRESS and
// CORVANE_UPDATE_PUBLIC_KEY, empty by default: such a build has no update
// host and reports updates as unsupported), the running version, and where
// the running executable is.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/installation.hpp"
#include "update/service.hpp"

namespace corvane::update {

struct UpdateBuildSettings {
  std::string address;     // the update host's https address, no path
  std::string public_key;  // base64 of minisign's public-key file
  /// Trust this CA bundle instead of the system's store (test builds only).
  std::optional<std::filesystem::path> ca_file;
};

/// The running version of this build ("0.2.0").
std::string running_version();

/// The settings compiled into this build (shipped_settings.cpp). The test
/// executable (corvane-test-google) links its own definition instead
/// (environment_settings.cpp).
UpdateBuildSettings build_update_settings();

/// The update service of the desktop program over the data folder.
std::shared_ptr<UpdateService> make_update_service(const std::filesystem::path& data_folder,
                                                   const UpdateBuildSettings& settings);

/// What an installation of this process needs: the executable's own path and
/// the process's arguments, and `restart` to run the new program.
InstallContext make_install_context(const UpdateBuildSettings& settings, RestartHook restart);

/// The running executable (none when the system does not say).
std::optional<std::filesystem::path> running_executable();

/// The process's own arguments, program name first.
std::vector<std::string> process_arguments();

/// Removes what an installation left beside this executable: the old
/// executable it kept, and partial downloads of installers that were killed.
/// Called by the program once its setup succeeded. Failures are ignored.
void remove_previous_executable();

}  // namespace corvane::update
