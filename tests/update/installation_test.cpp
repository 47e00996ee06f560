/*
 * Runs whole installs against a fake update host and checks what is left on disk afterwards. The
 * fixture publishes a signed release; a test lets the service find it with check(), then install()
 * reads the manifest again, downloads the package, verifies it, swaps it in for the old program
 * and calls the restart hook. The hook, the progress events and the server's request log are
 * recorded for the tests to inspect. Tests change the manifest or the package between the check
 * and the install to provoke refusals, and these must leave the program folder as it was. The last
 * tests use real processes.
 */
#include "update/installation.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "update/fake_update_host.hpp"
#include "update/manifest.hpp"
#include "update/test_signing.hpp"

namespace corvane::update {
namespace {

using corvane::testing::FakeUpdateHost;
using corvane::testing::RecordedRequest;
using corvane::testing::ScriptedResponse;
using Json = nlohmann::ordered_json;

constexpr std::string_view kOldProgram = "#!/bin/sh\necho old program\n";
// A fixed time handed to check(), so the tests do not depend on the clock.
constexpr std::uint64_t kNow = 1'800'000'000'000;

// Made on first use and shared by the tests of this process. The folder is static too, so the
// key's files stay in place as long as the key is used.
const corvane::testing::TestSigningKey& signing_key() {
  static const corvane::testing::TempDir folder;
  static const auto key = corvane::testing::make_signing_key(folder / "key");
  return key;
}
// A sound key that the install context does not know. Its signatures are well formed and match
// their package, yet must be refused.
const corvane::testing::TestSigningKey& other_key() {
  static const corvane::testing::TempDir folder;
  static const auto key = corvane::testing::make_signing_key(folder / "other");
  return key;
}

// A set makes the comparison independent of directory order. Names with a leading dot are
// included, so a forgotten partial download shows up.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. The
// struct starts zeroed, so a path that can't be read gives 0.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The update host with one release: its manifest and its package, both changeable.
class UpdateInstallation : public ::testing::Test {
 protected:
  UpdateInstallation() {
    app.write("corvane", kOldProgram);
    std::filesystem::permissions(install_path(), std::filesystem::perms(0755));
    // The handler reads the manifest and the answer at request time, under the mutex, because
    // tests replace both while the server is running.
    host.server.set_handler([this](const RecordedRequest& request) {
      std::lock_guard lock(mutex);
      if (request.target == "/updates/latest.json") return ScriptedResponse::with(200, manifest.dump());
      if (request.target == "/packages/corvane-0.3.0") return package_answer;
      return ScriptedResponse::with(404);
    });
    // Tests start from a valid release that is newer than the service's 0.2.0.
    publish("#!/bin/sh\necho new program\n");
  }

  std::filesystem::path install_path() const { return app / "corvane"; }

  // Publishes `bytes` as release `version`, signed by `key` unless a signature is given.
  void publish(std::string_view bytes, std::string version = "0.3.0", std::optional<std::string> signature = {},
               const corvane::testing::TestSigningKey& key = signing_key()) {
    staging.write("package", bytes);
    // A signature passed in goes into the manifest untouched, which lets a test pair a package
    // with a signature made for other bytes.
    if (!signature) signature = corvane::testing::base64(corvane::testing::minisig_text(key, staging / "package"));
    // The package and the manifest change under one lock, so no request is answered between the
    // two. The package path stays the same whatever version is named.
    std::lock_guard lock(mutex);
    package_answer = ScriptedResponse::with(200, std::string(bytes));
    manifest = Json{{"version", version},
                    {"platforms",
                     {{std::string(kManifestPlatformKey),
                       {{"signature", *signature}, {"url", host.url("/packages/corvane-0.3.0")}}}}}};
  }

  InstallContext context() {
    InstallContext made;
    made.update_address = host.address();
    made.public_key = signing_key().setting;
    made.install_path = install_path();
    // The last argument contains a space, which shows whether the arguments travel as a list or
    // get joined and split again.
    made.arguments = {install_path().string(), "--automation", "two words"};
    // Records the call and returns restart_answer. That is success by default; a test assigns an
    // error to act out a failed restart.
    made.restart = [this](const std::filesystem::path& path, const std::vector<std::string>& arguments) {
      restarted_with.emplace_back(path, arguments);
      return restart_answer;
    };
    return made;
  }

  // Progress is appended to events, which keeps growing over several installs until a test clears
  // it.
  std::expected<InstallResult, UpdateError> install() {
    return install_update(service, context(), [this](const UpdateProgress& progress) { events.push_back(progress); });
  }

  // Manifest requests are left out, because an install fetches the manifest again even when it
  // goes on to refuse the package.
  std::size_t package_requests() const {
    std::size_t count = 0;
    for (const auto& request : host.server.requests()) count += request.target.starts_with("/packages/") ? 1 : 0;
    return count;
  }

  // Three signs together: the old bytes are in place, no partial download or backup lies beside
  // them, and no restart was asked for. It does not fit after a successful install, which leaves
  // corvane.previous behind.
  void expect_nothing_installed(const std::string& what) {
    EXPECT_EQ(app.read("corvane"), kOldProgram) << what;
    EXPECT_EQ(names_in(app.path()), std::set<std::string>{"corvane"}) << what;
    EXPECT_TRUE(restarted_with.empty()) << what;
  }

  corvane::testing::TempDir data;
  corvane::testing::TempDir app;
  corvane::testing::TempDir staging;
  FakeUpdateHost host;
  // Declared after data and host because its initialiser uses both, and members are built in the
  // order of their declaration.
  UpdateService service{host.origin(), UpdatePlatform::windows, "0.2.0", data.path(),
                        [] { return FakeUpdateHost::downloader(); }};
  std::mutex mutex;
  Json manifest;
  ScriptedResponse package_answer;
  std::vector<UpdateProgress> events;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> restarted_with;
  std::expected<void, std::string> restart_answer;
};

TEST_F(UpdateInstallation, InstallsAVerifiedPackageInOneStepAndRestarts) {
  EXPECT_EQ(install(), std::unexpected(UpdateError(UpdateErrorCode::no_update, "Check for updates first")));
  EXPECT_EQ(host.server.request_count(), 0u) << "a newer release exists, but no check found it";

  // The install relies on the release that this check stores in the service.
  ASSERT_TRUE(std::holds_alternative<CheckAvailable>(*service.check(true, kNow)));
  const auto answer = install();
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, InstallResult::installer_opened);
  EXPECT_EQ(app.read("corvane"), "#!/bin/sh\necho new program\n");
  // The new file takes over the mode of the old one; without the execute bits it could not be
  // started.
  EXPECT_EQ(mode_of(install_path()), 0755u);
  EXPECT_EQ(app.read("corvane.previous"), kOldProgram);
  EXPECT_EQ(names_in(app.path()), (std::set<std::string>{"corvane", "corvane.previous"}));
  ASSERT_EQ(restarted_with.size(), 1u);
  EXPECT_EQ(restarted_with[0].first, install_path());
  EXPECT_EQ(restarted_with[0].second, (std::vector<std::string>{install_path().string(), "--automation", "two words"}));
  ASSERT_FALSE(events.empty());
  // The script is 27 bytes long: 10 for its first line and 17 for the second, newlines included.
  EXPECT_EQ(events.back(), (UpdateProgress{27, 27}));

  // A restart that fails puts the old program back.
  restart_answer = std::unexpected(std::string("exec failed"));
  // The service still counts 0.2.0 as the running version, so 0.3.0 is newer once more, and the
  // release found earlier still allows an install.
  publish("#!/bin/sh\necho newer program\n");
  std::filesystem::copy_file(app / "corvane.previous", app / "keep", std::filesystem::copy_options::overwrite_existing);
  // By now the installed program is the first update, so that is what the rollback must restore,
  // not kOldProgram.
  const std::string running = app.read("corvane");
  EXPECT_EQ(install(), std::unexpected(update_failed("exec failed")));
  EXPECT_EQ(app.read("corvane"), running);
  // No backup remains after the rollback, not even the one the first install made.
  EXPECT_FALSE(std::filesystem::exists(app / "corvane.previous"));
}

TEST_F(UpdateInstallation, OnlyANewerReleaseOnTheUpdateHostIsFetched) {
  ASSERT_TRUE(service.check(true, kNow));
  // The check found 0.3.0, but the manifest has changed since. The install judges the version it
  // reads now, and refuses both the same version as the running one and an older one.
  for (const std::string version : {"0.2.0", "0.1.9"}) {
    publish("x", version);
    EXPECT_EQ(install(), std::unexpected(UpdateError(UpdateErrorCode::no_update, "Corvane is up to date"))) << version;
  }
  publish("x");
  {
    // Version and signature stay good and the address alone points elsewhere, so the refusal can
    // only come from the host in the URL.
    std::lock_guard lock(mutex);
    manifest["platforms"][std::string(kManifestPlatformKey)]["url"] = "https://elsewhere.test/corvane-0.3.0";
  }
  const auto blocked = install();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(),
            UpdateError(UpdateErrorCode::blocked,
                        "Blocked a request outside the update host: https://elsewhere.test/corvane-0.3.0"));
  // Covers all three refused installs above: each ended before its package was requested.
  EXPECT_EQ(package_requests(), 0u);
  expect_nothing_installed("no package");

  InstallContext no_address = context();
  no_address.update_address = "";
  EXPECT_EQ(install_update(service, no_address, {}),
            std::unexpected(UpdateError(UpdateErrorCode::unsupported, "This build has no valid update address")));
  // This service has made no check of its own, so it has no release to install. Its factory
  // returns no downloader, which means the refusal must come before one is needed.
  UpdateService android(host.origin(), UpdatePlatform::android, "0.2.0", data.path(), [] { return nullptr; });
  EXPECT_EQ(install_update(android, context(), {}),
            std::unexpected(UpdateError(UpdateErrorCode::no_update, "Check for updates first")));
}

TEST_F(UpdateInstallation, ProgressComesAtEachNewPercentOrMiB) {
  ASSERT_TRUE(service.check(true, kNow));
  // One percent of this size is 100,000 bytes, so a package this large passes through many steps.
  const std::uint64_t size = 10'000'000;
  publish(std::string(size, 'p'));
  ASSERT_TRUE(install());
  ASSERT_GE(events.size(), 2u);
  EXPECT_LE(events.front().downloaded, kDownloadChunkBytes) << "the first chunk";
  EXPECT_EQ(events.back(), (UpdateProgress{size, size}));
  // Whole percents run from 0 to 100, which allows 101 events at most.
  EXPECT_LE(events.size(), 101u);
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].total, size);
    // Integer division gives the whole percent: 1,050,000 bytes are 10 and 1,100,000 are 11. Two
    // events within one percent would compare equal and fail here.
    EXPECT_GT(events[i].downloaded * 100 / size, events[i - 1].downloaded * 100 / size) << "no percent repeated";
  }

  // Without a Content-Length: total 0, one event per MiB, the first chunk included.
  events.clear();
  // Publishing first gives the manifest a signature for the new bytes; the answer is then replaced
  // by a raw one with the same body.
  publish(std::string(size, 'q'));
  {
    std::lock_guard lock(mutex);
    // With no Content-Length, the closing of the connection marks the end of the body, so the
    // downloader can't know the total in advance.
    package_answer.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(size, 'q');
  }
  ASSERT_TRUE(install());
  ASSERT_FALSE(events.empty());
  EXPECT_LT(events.front().downloaded, kUnknownSizeStepBytes);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].total, 0u);
    if (i > 0) {
      EXPECT_GT(events[i].downloaded / kUnknownSizeStepBytes, events[i - 1].downloaded / kUnknownSizeStepBytes);
    }
  }
  // 10,000,000 bytes hold 9 full MiB, so there are 10 events: the first chunk in MiB 0, then one
  // on entering each of MiB 1 to 9.
  EXPECT_EQ(events.size(), size / kUnknownSizeStepBytes + 1);
  EXPECT_EQ(app.read("corvane"), std::string(size, 'q'));
}

TEST_F(UpdateInstallation, AnythingWrongWithThePackageInstallsNothing) {
  ASSERT_TRUE(service.check(true, kNow));
  const std::string bytes = "#!/bin/sh\necho signed\n";
  staging.write("package", bytes);
  const std::string good = corvane::testing::minisig_text(signing_key(), staging / "package", "timestamp:1");
  std::string edited = good;
  // The trusted comment is itself signed in this format. The replacement has the same 11
  // characters in length, so the layout stays valid and the content alone is wrong.
  edited.replace(edited.find("timestamp:1"), 11, "timestamp:9");
  std::string flipped = bytes;
  // Index 12 is the h of "echo". Flipping bit 0x20 makes it H, so one bit differs and the length
  // stays the same.
  flipped[12] ^= 0x20;

  // Each arrange step publishes a release with one thing wrong. The cases share the fixture and
  // run in order, and each one publishes afresh, which clears what the case before it set up.
  const struct {
    std::string what;
    std::function<void()> arrange;
  } cases[] = {
      {"a flipped byte", [&] { publish(flipped, "0.3.0", corvane::testing::base64(good)); }},
      {"another key", [&] { publish(bytes, "0.3.0", std::nullopt, other_key()); }},
      {"an edited trusted comment", [&] { publish(bytes, "0.3.0", corvane::testing::base64(edited)); }},
      {"the legacy form",
       [&] {
         // Signed with the right key over the right bytes, so the older form of the signature is
         // the sole reason to refuse it.
         publish(
             bytes, "0.3.0",
             corvane::testing::base64(corvane::testing::minisig_text(signing_key(), staging / "package", "l", true)));
       }},
      {"base64 garbage", [&] { publish(bytes, "0.3.0", "@@@@"); }},
      {"base64 of something else", [&] { publish(bytes, "0.3.0", corvane::testing::base64("not a signature")); }},
      {"a signature over 4,096 bytes", [&] { publish(bytes, "0.3.0", std::string(4'097, 'A')); }},
      {"a package over the cap",
       [&] {
         // publish() comes first because it resets package_answer and would undo the raw answer.
         // The same holds for the cases below.
         publish(bytes);
         std::lock_guard lock(mutex);
         // The declared length is 200 MiB plus one byte, while the body sent is tiny, so the test
         // needs no huge transfer.
         package_answer.raw = "HTTP/1.1 200 OK\r\nContent-Length: 209715201\r\n\r\n" + bytes;
       }},
      {"a lying Content-Length",
       [&] {
         publish(bytes);
         std::lock_guard lock(mutex);
         // The header promises 5000 bytes and the body has 22, so the download ends early.
         package_answer.raw = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + bytes;
       }},
      {"a missing package",
       [&] {
         publish(bytes);
         std::lock_guard lock(mutex);
         package_answer = ScriptedResponse::with(404);
       }},
  };
  for (const auto& c : cases) {
    c.arrange();
    const auto answer = install();
    ASSERT_FALSE(answer) << c.what;
    // Failures of the signature and of the transfer share one code and one message prefix; the
    // rest of the message tells them apart.
    EXPECT_EQ(answer.error().code, UpdateErrorCode::offline) << c.what;
    EXPECT_TRUE(answer.error().message.starts_with("Update failed: ")) << answer.error().message;
    expect_nothing_installed(c.what);
    // A signature that can't be decoded, or decodes to something else, is noticed from the
    // manifest alone, so no package is requested.
    if (c.what.starts_with("base64")) {
      EXPECT_EQ(package_requests(), 0u) << "refused before the download";
    }
    // Keeps the package count of one case from carrying over into the next.
    host.server.clear_requests();
  }
  // A failed install does not discard the found release, so a new attempt needs no new check.
  EXPECT_TRUE(service.last_found()) << "the user can try again";
}

TEST_F(UpdateInstallation, AnUnwritableFolderInstallsNothing) {
  ASSERT_TRUE(service.check(true, kNow));
  const int folder = ::open(app.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  // Root ignores permission bits, so as root the folder is made immutable instead. The flag is
  // added to those just read, which keeps the others, and the comma expression writes them back
  // only when the read succeeded.
  const bool immutable = ::geteuid() == 0 && ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ::ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0);
  if (::geteuid() != 0) std::filesystem::permissions(app.path(), std::filesystem::perms(0555));
  // Root on a file system without that flag has no way to make the folder unwritable, so there is
  // nothing to test.
  if (::geteuid() == 0 && !immutable) {
    ::close(folder);
    GTEST_SKIP() << "running as root on a file system without the immutable flag";
  }
  const auto answer = install();
  // The folder is made writable again before any assertion. A failed ASSERT returns at once and
  // would leave a folder that can't be cleaned up.
  if (immutable) {
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(folder, FS_IOC_SETFLAGS, &flags);
  } else {
    std::filesystem::permissions(app.path(), std::filesystem::perms(0755));
  }
  ::close(folder);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, UpdateErrorCode::offline);
  EXPECT_TRUE(answer.error().message.starts_with("Update failed: Couldn't save the download: "))
      << answer.error().message;
  expect_nothing_installed("unwritable");
}

TEST_F(UpdateInstallation, ARealRestartExecsTheInstalledProgramWithTheSameArguments) {
  ASSERT_TRUE(service.check(true, kNow));
  const auto record = staging / "record";
  // The new program writes its own process id to the record file, then one line for each argument,
  // and exits with 0.
  publish("#!/bin/sh\necho \"$$\" > '" + record.string() + "'\nfor a in \"$@\"; do echo \"$a\" >> '" + record.string() +
          "'; done\n");
  // The restart replaces the process that calls it, so a child does the install and the test
  // survives. The server stays in the parent and answers the child over loopback.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallContext exec_context = context();
    exec_context.restart = exec_restart_hook();
    (void)install_update(service, exec_context, {});
    ::_exit(3);  // only reached when the restart failed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The script ends with 0, while a restart that returned would have ended the child with 3.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The recorded id equals the child's, so the program was exchanged within the same process and
  // not started as a new one. The install path is missing from the list because "$@" leaves out
  // the program's own name.
  EXPECT_EQ(staging.read("record"), std::to_string(child) + "\n--automation\ntwo words\n")
      << "the same process, now the new program, with the original arguments";
  EXPECT_EQ(app.read("corvane.previous"), kOldProgram);
}

TEST_F(UpdateInstallation, LeftoverPartialDownloadsOfEndedInstallersAreRemoved) {
  // A process id that is surely free: a child that has ended and been reaped.
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  // An ended child keeps its process id until it is waited for, so without this call the id would
  // still be in use.
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended);
  // The parent of the test process is still running, so its id stands for another live installer.
  const std::string alive = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  // Only the first two names fit in full: leading dot, program name, an ended process id and a
  // number. The others have a live or own id, a suffix that is not a number, a missing part,
  // another program's name or no leading dot, and must stay.
  for (const std::string& name : std::vector<std::string>{
           ".corvane.download-" + dead + "-0", ".corvane.download-" + dead + "-17", ".corvane.download-" + alive + "-0",
           ".corvane.download-" + own + "-2", ".corvane.download-" + dead + "-x", ".corvane.download--0",
           ".corvane.download-" + dead + "-", ".other.download-" + dead + "-0", "corvane.download-" + dead + "-0"}) {
    app.write(name, "partial");
  }
  // The name fits and the process has ended, but this is a directory, and only files are removed.
  std::filesystem::create_directory(app / (".corvane.download-" + dead + "-5"));

  EXPECT_EQ(remove_leftover_downloads(install_path()), 2U);
  EXPECT_EQ(names_in(app.path()),
            (std::set<std::string>{"corvane", ".corvane.download-" + alive + "-0", ".corvane.download-" + own + "-2",
                                   ".corvane.download-" + dead + "-x", ".corvane.download--0",
                                   ".corvane.download-" + dead + "-", ".other.download-" + dead + "-0",
                                   "corvane.download-" + dead + "-0", ".corvane.download-" + dead + "-5"}));
  EXPECT_EQ(app.read("corvane"), kOldProgram);
}

}  // namespace
}  // namespace corvane::update
