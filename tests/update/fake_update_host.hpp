#pragma once

// Our stand-in for the update host: the loopback server behind a TLS front
// whose certificate comes from a test CA, and a downloader that trusts only
// that CA. The certificates are made once per test process.

#include <memory>
#include <string>

#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "update/net.hpp"
#include "update/origin.hpp"
#include "update/tls_front.hpp"

namespace corvane::testing {

/// The CA and a certificate for 127.0.0.1, and one for another name only.
struct FakeHostCertificates {
  TestCertificates for_loopback;
  TestCertificates for_other_name;
};
const FakeHostCertificates& fake_host_certificates();

class FakeUpdateHost {
 public:
  explicit FakeUpdateHost(const TestCertificates& certificates = fake_host_certificates().for_loopback)
      : front(certificates, server.port()) {}

  /// "https://127.0.0.1:<port>", the build address of a test.
  std::string address() const { return front.base_url(); }
  update::UpdateOrigin origin() const { return *update::parse_update_base(address(), false); }
  std::string url(std::string_view path) const { return address() + std::string(path); }

  /// Downloader settings that trust the test CA, with short stall limits.
  static update::DownloaderSettings settings() {
    update::DownloaderSettings settings;
    settings.ca_file = fake_host_certificates().for_loopback.ca_file;
    settings.connect_timeout = std::chrono::seconds(5);
    settings.read_timeout = std::chrono::seconds(2);
    return settings;
  }
  static std::shared_ptr<update::UpdateDownloader> downloader() { return update::make_update_downloader(settings()); }

  LoopbackServer server;
  TlsFront front;
};

}  // namespace corvane::testing
