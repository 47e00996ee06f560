#pragma once

// The shell's updater: what the installation drives once it has decided that
// an update may run. It reads the desktop manifest from the update host,
// downloads the package, verifies its signature against the build's key,
// installs it over the running executable and restarts the program. Each
// step fails with its own text; the installation reports it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/errors.hpp"
#include "update/net.hpp"
#include "update/origin.hpp"

namespace corvane::update {

/// The release the updater's check answers.
struct ShellRelease {
  std::string version;
  std::string url;
  std::string signature;
};

/// Told after each received chunk: its length and the Content-Length (0 without one).
using ChunkListener = std::function<void(std::uint64_t length, std::uint64_t content_length)>;

class ShellUpdater {
 public:
  virtual ~ShellUpdater() = default;
  /// Fetches the endpoint and answers its release when the comparator says
  /// it differs from the running version, or none.
  virtual std::expected<std::optional<ShellRelease>, UpdateError> check() = 0;
  /// Downloads the release's package.
  virtual std::expected<void, std::string> download(const ShellRelease& release, const ChunkListener& listener) = 0;
  /// Verifies the downloaded package against the release's signature.
  virtual std::expected<void, std::string> verify(const ShellRelease& release) = 0;
  /// Puts the verified package in place of the executable.
  virtual std::expected<void, std::string> install() = 0;
  /// Starts the installed program in place of this one; returns only when
  /// that failed (after putting the old executable back) or, under tests, when
  /// the restart hook stands in for it.
  virtual std::expected<void, std::string> restart() = 0;
};

/// Replaces this process by the program at `path` with `arguments` (argv,
/// program name first); returns only on failure, with the text.
using RestartHook = std::function<std::expected<void, std::string>(const std::filesystem::path& path,
                                                                   const std::vector<std::string>& arguments)>;

/// What the updater is built with.
struct ShellUpdaterConfig {
  std::string endpoint;  // the desktop manifest on the update host
  UpdateOrigin origin;
  std::function<bool(std::string_view running, std::string_view release)> comparator;
  std::string current_version;
  std::string public_key;              // the build's key setting
  std::filesystem::path install_path;  // the executable to replace
  std::vector<std::string> arguments;  // the program's own arguments, for the restart
  std::shared_ptr<UpdateDownloader> downloader;
  RestartHook restart;
};

/// The largest package the updater downloads: 200 MiB.
inline constexpr std::uint64_t kMaxPackageBytes = 209'715'200;
/// The suffix of the kept old executable, removed by the new program once it started.
inline constexpr std::string_view kPreviousSuffix = ".previous";

using ShellUpdaterFactory =
    std::function<std::expected<std::unique_ptr<ShellUpdater>, std::string>(ShellUpdaterConfig)>;

/// The updater of this platform: replaces the executable file at
/// `install_path` in one rename. Fails to build when the key does not parse.
std::expected<std::unique_ptr<ShellUpdater>, std::string> make_executable_updater(ShellUpdaterConfig config);

/// The path of the old executable kept beside `install_path`.
std::filesystem::path previous_executable_path(const std::filesystem::path& install_path);

/// The name of a partial download of `install_path` made by process `pid`:
/// hidden, beside the executable, ".<name>.download-<pid>-<n>".
std::string download_name_prefix(const std::filesystem::path& install_path, long pid);

/// Removes the partial downloads beside `install_path` that an installer left
/// when it was killed: files of this program's own download naming whose
/// process no longer runs (another running instance may be downloading).
/// Answers how many were removed.
std::size_t remove_leftover_downloads(const std::filesystem::path& install_path);

/// The restart of the shipped program: exec of the path with the arguments.
RestartHook exec_restart_hook();

}  // namespace corvane::update
