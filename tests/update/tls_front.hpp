#pragma once

// A TLS endpoint on 127.0.0.1 in front of a plain loopback server, so a test
// host speaks https with a certificate of the test's own CA. Each connection's
// TLS ends here and its bytes pass to the server and back unchanged. It can
// also hold the server's bytes back to a trickle, to test clients against a
// body that stalls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

/// A CA and one server certificate made with the openssl tool.
struct TestCertificates {
  std::filesystem::path ca_file;       // the CA certificate, PEM
  std::filesystem::path server_chain;  // the server certificate, PEM
  std::filesystem::path server_key;    // its private key, PEM
};

/// Makes a fresh CA in `folder` and a server certificate signed by it for
/// `subject_alt_names` (openssl's form, e.g. "IP:127.0.0.1,DNS:localhost").
/// Throws when the tool fails.
TestCertificates make_test_certificates(const std::filesystem::path& folder, const std::string& subject_alt_names);

class TlsFront {
 public:
  TlsFront(const TestCertificates& certificates, std::uint16_t backend_port);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  std::uint16_t port() const { return port_; }
  /// "https://127.0.0.1:<port>"
  std::string base_url() const;

  /// After `after_bytes` of the server's bytes on a connection, pass the rest
  /// on one byte every `per_byte`.
  void trickle(std::size_t after_bytes, std::chrono::milliseconds per_byte);

 private:
  void accept_loop();
  void serve(int client);

  void* context_ = nullptr;  // SSL_CTX
  std::uint16_t backend_port_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> trickle_after_{SIZE_MAX};
  std::atomic<long> trickle_ms_{0};
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace corvane::testing
