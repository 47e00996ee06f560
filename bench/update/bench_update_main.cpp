// The update benchmark's driver: a package over loopback TLS, downloaded and
// verified by the installer, against a bare libcurl transfer that drops the
// bytes and a BLAKE2b-512 hash of the bytes in memory.
//
//   corvane_bench_update <work folder> <package bytes> <rounds>
//
// Prints one line per measurement, the median of the rounds:
//   reference-download <ms>   libcurl alone, the body dropped
//   download <ms>             the installer's download into its file
//   reference-verify <ms>     crypto_generichash (64 bytes) of the bytes in memory
//   verify <ms>               the installer's verification of the file
//   memory-rise <bytes>       peak resident memory over one download and
//                             verification, above what was resident before

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loopback_server.hpp"
#include "update/shell_updater.hpp"
#include "update/test_signing.hpp"
#include "update/tls_front.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string package_bytes(std::size_t size) {
  std::mt19937_64 random(20261214);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t value = random();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

// The resident-set figure `key` of /proc/self/status, in bytes.
std::uint64_t status_bytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

std::size_t drop_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

double bare_download(const std::string& url, const std::string& ca_file) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, drop_body);
  const auto start = Clock::now();
  const CURLcode code = curl_easy_perform(curl);
  const double ms = elapsed_ms(start);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: corvane_bench_update <work folder> <package bytes> <rounds>\n");
    return 2;
  }
  const std::filesystem::path work = argv[1];
  const std::size_t size = std::stoull(argv[2]);
  const int rounds = std::stoi(argv[3]);
  std::filesystem::create_directories(work / "app");
  const auto certificates = corvane::testing::make_test_certificates(work / "tls", "IP:127.0.0.1");

  // The host runs in a child process, so its copies of the package do not
  // count in this process's memory.
  int ports[2];
  if (::pipe(ports) != 0) return 1;
  const pid_t host = ::fork();
  if (host == 0) {
    const std::string package = package_bytes(size);
    corvane::testing::LoopbackServer server([&](const corvane::testing::RecordedRequest&) {
      return corvane::testing::ScriptedResponse::with(200, package);
    });
    corvane::testing::TlsFront front(certificates, server.port());
    const std::uint16_t port = front.port();
    if (::write(ports[1], &port, sizeof port) != sizeof port) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  std::uint16_t port = 0;
  if (::read(ports[0], &port, sizeof port) != sizeof port) return 1;
  const std::string address = "https://127.0.0.1:" + std::to_string(port);
  const std::string url = address + "/packages/corvane";

  int status = 0;
  try {
    {
      std::ofstream(work / "package", std::ios::binary) << package_bytes(size);
      std::ofstream(work / "app" / "corvane", std::ios::binary) << "old";
    }
    const auto key = corvane::testing::make_signing_key(work / "key");
    const corvane::update::ShellRelease release{
        "9.9.9", url, corvane::testing::base64(corvane::testing::minisig_text(key, work / "package"))};
    corvane::update::DownloaderSettings settings;
    settings.ca_file = certificates.ca_file;
    corvane::update::ShellUpdaterConfig config;
    config.endpoint = address + "/updates/latest.json";
    config.origin = *corvane::update::parse_update_base(address, false);
    config.comparator = [](std::string_view, std::string_view) { return true; };
    config.current_version = "0.2.0";
    config.public_key = key.setting;
    config.install_path = std::filesystem::absolute(work / "app" / "corvane");
    config.downloader = corvane::update::make_update_downloader(settings);
    auto updater = *corvane::update::make_executable_updater(config);
    if (sodium_init() < 0) throw std::runtime_error("libsodium");

    std::vector<double> reference_download, download, reference_verify, verify;
    std::uint64_t memory_rise = 0;
    for (int round = 0; round < rounds; ++round) {
      reference_download.push_back(bare_download(url, certificates.ca_file.string()));

      std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to what is resident now
      const std::uint64_t resident = status_bytes("VmRSS");
      auto start = Clock::now();
      if (auto done = updater->download(release, [](std::uint64_t, std::uint64_t) {}); !done)
        throw std::runtime_error(done.error());
      download.push_back(elapsed_ms(start));
      start = Clock::now();
      if (auto done = updater->verify(release); !done) throw std::runtime_error(done.error());
      verify.push_back(elapsed_ms(start));
      const std::uint64_t peak = status_bytes("VmHWM");
      memory_rise = std::max(memory_rise, peak > resident ? peak - resident : 0);

      const std::string bytes = package_bytes(size);
      unsigned char hash[64];
      start = Clock::now();
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                         0);
      reference_verify.push_back(elapsed_ms(start));
    }
    std::printf("reference-download %.3f\ndownload %.3f\nreference-verify %.3f\nverify %.3f\nmemory-rise %llu\n",
                median(reference_download), median(download), median(reference_verify), median(verify),
                static_cast<unsigned long long>(memory_rise));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench failed: %s\n", error.what());
    status = 1;
  }
  ::kill(host, SIGTERM);
  ::waitpid(host, nullptr, 0);
  return status;
}
