#pragma once

// update_install: installing the release a check found. The program's own
// guards (a release found first, the update host only, strictly newer
// versions only) wrap the shell's updater, which downloads, verifies,
// installs and restarts; download progress goes to the page.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "update/errors.hpp"
#include "update/progress.hpp"
#include "update/records.hpp"
#include "update/service.hpp"
#include "update/shell_updater.hpp"

namespace corvane::update {

/// What an installation needs of the build and the process.
struct InstallContext {
  std::string update_address;          // the build's address, parsed again here
  std::string public_key;              // the build's key setting
  std::filesystem::path install_path;  // the executable to replace
  std::vector<std::string> arguments;  // the program's arguments, for the restart
  RestartHook restart;
  ShellUpdaterFactory make_updater = make_executable_updater;
};

/// Runs the installation; the first failure is the answer. When the restart
/// returns (only a test's hook does), answers installerOpened.
std::expected<InstallResult, UpdateError> install_update(UpdateService& service, const InstallContext& context,
                                                         const ProgressEmitter& emit);

}  // namespace corvane::update
