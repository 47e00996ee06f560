/*
 * Replaces the running executable with a downloaded, signature-checked one and starts it. The
 * steps go download(), verify(), install(), restart() and pass state on through the updater: the
 * open descriptor and its path stand for the current download, verified_ admits it to install()
 * and installed_ admits restart(). A failure in the first three discards the download. The old
 * program stays beside the new one under a second name, from which restart() can put it back.
 * Separately, remove_leftover_downloads() clears partial files of processes that have ended.
 */
#include "update/shell_updater.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/manifest.hpp"
#include "update/minisign.hpp"

namespace corvane::update {

namespace {

constexpr std::uint16_t kOk = 200;
constexpr mode_t kDownloadMode = 0600;
constexpr mode_t kExecutableMode = 0755;
constexpr int kMaxDownloadNameAttempts = 32;
// The part of a partial download's name between the program's name and the process id.
constexpr std::string_view kDownloadInfix = ".download-";
// Longer runs of digits than this are not a process id or counter of ours (and would overflow stol).
constexpr std::size_t kMaxPidDigits = 18;

// Reads errno, so call it before anything else can change it.
std::string system_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// The bytes of the package, streamed into the new file.
class PackageFile final : public DownloadTarget {
 public:
  // Borrows both: the caller closes the descriptor and keeps the listener alive, which is held by
  // reference.
  PackageFile(int fd, const ChunkListener& listener) : fd_(fd), listener_(listener) {}

  void begin(std::optional<std::uint64_t> content_length) override { content_length_ = content_length.value_or(0); }

  std::expected<std::size_t, std::string> write(std::string_view chunk) override {
    // The declared length refuses an oversized package at its first chunk; the running total
    // catches a missing or understated one. With 209,715,000 bytes written, a chunk of 200 still
    // fits and one of 201 is refused before any of it is written.
    if (content_length_ > kMaxPackageBytes || written_ + chunk.size() > kMaxPackageBytes) {
      return std::unexpected(std::string(kOverCapText));
    }
    for (std::string_view rest = chunk; !rest.empty();) {
      // write may take only part of the chunk, so the loop goes on with the rest; an interrupted
      // call took nothing and is repeated.
      const ssize_t put = ::write(fd_, rest.data(), rest.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::unexpected(std::string(std::strerror(errno)));
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    written_ += chunk.size();
    if (listener_) listener_(chunk.size(), content_length_);
    return chunk.size();
  }

 private:
  int fd_;
  const ChunkListener& listener_;
  std::uint64_t content_length_ = 0;
  std::uint64_t written_ = 0;
};

class ExecutableUpdater final : public ShellUpdater {
 public:
  ExecutableUpdater(ShellUpdaterConfig config, MinisignPublicKey key) : config_(std::move(config)), key_(key) {}

  ~ExecutableUpdater() override { discard_download(); }

  std::expected<std::optional<ShellRelease>, UpdateError> check() override {
    std::string body;
    UpdateDownloadSink sink(body, kMaxManifestBytes);
    const auto status = config_.downloader->download_update(config_.endpoint, sink);
    if (!status) return std::unexpected(status.error());
    if (*status != kOk) {
      return std::unexpected(
          UpdateError(UpdateErrorCode::http, std::string(kHttpStatusPrefix) + std::to_string(*status)));
    }
    auto release = parse_desktop_manifest(body, config_.origin);
    if (!release) return std::unexpected(release.error());
    if (!config_.comparator(config_.current_version, release->version)) return std::nullopt;
    // std::get throws on any other alternative, so the desktop parser has to answer a
    // WindowsPayload.
    const auto& payload = std::get<WindowsPayload>(release->payload);
    return ShellRelease{release->version, payload.url, payload.signature};
  }

  std::expected<void, std::string> download(const ShellRelease& release, const ChunkListener& listener) override {
    // Also resets verified_, so the approval of an earlier package cannot carry over to this one.
    discard_download();
    // A signature that cannot even be read fails before anything is written.
    if (auto signature = parse_signature_setting(release.signature); !signature) {
      return std::unexpected(signature.error());
    }
    if (auto made = create_download_file(); !made) return made;
    PackageFile file(fd_, listener);
    const auto status = config_.downloader->download_update(release.url, file);
    std::string failure;
    if (!status) {
      failure = status.error().message;
    } else if (*status != kOk) {
      failure = std::string(kHttpStatusPrefix) + std::to_string(*status);
    }
    if (failure.empty()) return {};
    discard_download();
    return std::unexpected(failure);
  }

  std::expected<void, std::string> verify(const ShellRelease& release) override {
    if (fd_ < 0) return std::unexpected(std::string("nothing was downloaded"));
    auto signature = parse_signature_setting(release.signature);
    // Checks through the open descriptor, not the path, so a file put under that name meanwhile is
    // not what gets read.
    std::expected<void, std::string> checked =
        signature ? verify_file(fd_, *signature, key_)
                  : std::expected<void, std::string>(std::unexpected(signature.error()));
    if (!checked) {
      discard_download();
      return checked;
    }
    verified_ = true;
    return {};
  }

  std::expected<void, std::string> install() override {
    if (fd_ < 0 || !verified_) return std::unexpected(std::string("nothing verified to install"));
    auto placed = place_download();
    if (!placed) discard_download();
    return placed;
  }

  std::expected<void, std::string> restart() override {
    if (!installed_) return std::unexpected(std::string("nothing was installed"));
    auto restarted = config_.restart ? config_.restart(config_.install_path, config_.arguments)
                                     : std::expected<void, std::string>(std::unexpected(std::string("no restart")));
    if (restarted) return {};
    // The new program could not start: the old one goes back in its place.
    const auto previous = previous_executable_path(config_.install_path);
    if (::rename(previous.c_str(), config_.install_path.c_str()) != 0) {
      return std::unexpected(restarted.error() + "; " + system_text("could not put the old version back"));
    }
    fsync_folder();
    return restarted;
  }

 private:
  std::filesystem::path folder() const { return config_.install_path.parent_path(); }

  std::expected<void, std::string> create_download_file() {
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < kMaxDownloadNameAttempts; ++attempt) {
      // For a program named app in process 4211 the first name is .app.download-4211-0. The
      // counter is shared by the whole process, so two updaters in it do not pick the same name.
      // Being in the program's folder keeps the later rename within one file system.
      const auto name = download_name_prefix(config_.install_path, ::getpid()) + std::to_string(counter.fetch_add(1));
      const auto path = folder() / name;
      // O_EXCL fails on any existing name, a symlink included, so nothing is overwritten.
      // O_CLOEXEC keeps the descriptor out of the restarted program.
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kDownloadMode);
      if (fd_ >= 0) {
        download_path_ = path;
        return {};
      }
      if (errno != EEXIST) break;
    }
    return std::unexpected(std::string(kSavePrefix) + std::strerror(errno));
  }

  void discard_download() {
    if (fd_ >= 0) ::close(fd_);
    if (!download_path_.empty()) ::unlink(download_path_.c_str());
    fd_ = -1;
    download_path_.clear();
    verified_ = false;
  }

  void fsync_folder() const {
    // Syncing the folder makes the rename last through a crash. Best effort: the rename has
    // already happened, so a failure here is not reported.
    const int directory = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return;
    ::fsync(directory);
    ::close(directory);
  }

  std::expected<void, std::string> place_download() {
    // The contents must be on disk before the rename, or a crash could leave the program's name on
    // an incomplete file.
    if (::fsync(fd_) != 0) return std::unexpected(system_text("could not flush the download"));
    if (::fchmod(fd_, kExecutableMode) != 0)
      return std::unexpected(system_text("could not make the download executable"));
    // The name must still be the verified file: nothing else is renamed over the program.
    struct stat opened {};
    struct stat named {};
    // Device and inode together identify a file. lstat does not follow a symlink, so even one
    // pointing at the verified file counts as a replacement.
    if (::fstat(fd_, &opened) != 0 || ::lstat(download_path_.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      return std::unexpected(std::string("the download was replaced before it could be installed"));
    }
    const auto previous = previous_executable_path(config_.install_path);
    ::unlink(previous.c_str());
    // link needs a free name, hence the unlink before it. A second link, unlike moving the old
    // file away, leaves the program's own path in place throughout.
    if (::link(config_.install_path.c_str(), previous.c_str()) != 0) {
      return std::unexpected(system_text("could not keep the old version"));
    }
    // rename swaps the name in one step, so the path holds either the old program or the new one.
    // On failure the old one is still there and only its spare link goes.
    if (::rename(download_path_.c_str(), config_.install_path.c_str()) != 0) {
      const std::string failure = system_text("could not replace the program");
      ::unlink(previous.c_str());
      return std::unexpected(failure);
    }
    ::close(fd_);
    fd_ = -1;
    // The file is the program now; with the path cleared, a later discard_download() has nothing
    // to remove.
    download_path_.clear();
    fsync_folder();
    installed_ = true;
    return {};
  }

  ShellUpdaterConfig config_;
  MinisignPublicKey key_;
  int fd_ = -1;
  std::filesystem::path download_path_;
  bool verified_ = false;
  bool installed_ = false;
};

}  // namespace

std::string download_name_prefix(const std::filesystem::path& install_path, long pid) {
  return "." + install_path.filename().string() + std::string(kDownloadInfix) + std::to_string(pid) + "-";
}

std::size_t remove_leftover_downloads(const std::filesystem::path& install_path) {
  const std::string head = "." + install_path.filename().string() + std::string(kDownloadInfix);
  std::error_code error;
  std::filesystem::directory_iterator entries(install_path.parent_path(), error);
  if (error) return 0;
  std::size_t removed = 0;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(head)) continue;
    // The rest must be "<pid>-<n>", both decimal, exactly as the installer names them.
    const std::string_view rest = std::string_view(name).substr(head.size());
    const auto dash = rest.find('-');
    // For 4211-0 the dash is at 4. An empty side, as in -0 or 4211-, is refused here, and a
    // further dash, as in 4211-0-1, fails the digit test below.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) continue;
    const auto digits = [](std::string_view text) {
      return text.find_first_not_of("0123456789") == std::string_view::npos && text.size() <= kMaxPidDigits;
    };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) continue;
    const long pid = std::stol(std::string(rest.substr(0, dash)));
    // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does, under
    // another user. An id of 0 is not asked about, since kill would then mean the caller's own
    // process group.
    if (pid == ::getpid() || (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::filesystem::path previous_executable_path(const std::filesystem::path& install_path) {
  return install_path.string() + std::string(kPreviousSuffix);
}

std::expected<std::unique_ptr<ShellUpdater>, std::string> make_executable_updater(ShellUpdaterConfig config) {
  auto key = parse_public_key_setting(config.public_key);
  if (!key) return std::unexpected(key.error());
  if (!config.downloader) return std::unexpected(std::string("no downloader"));
  // A relative path would depend on the working directory at the time of each step.
  if (config.install_path.empty() || !config.install_path.is_absolute()) {
    return std::unexpected(std::string("the program's own path is not known"));
  }
  return std::make_unique<ExecutableUpdater>(std::move(config), *key);
}

RestartHook exec_restart_hook() {
  return [](const std::filesystem::path& path,
            const std::vector<std::string>& arguments) -> std::expected<void, std::string> {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // execv takes non-const pointers but does not change the strings; they stay owned by
    // arguments, and the list must end in null.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    return std::unexpected(system_text("could not start the new version"));
  };
}

}  // namespace corvane::update
