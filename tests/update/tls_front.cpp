/*
 * Accepts TLS connections on a loopback port chosen by the system and relays their bytes to a
 * plain server. One thread accepts and each connection gets a worker running serve(), which moves
 * data both ways until a side closes or the front is stopping. The mutex guards the list of open
 * sockets, through which the destructor wakes blocked workers; atomics carry the stop flag and the
 * trickle settings. Certificates come from make_test_certificates(), which must run before a front
 * is built.
 */
#include "update/tls_front.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace corvane::testing {

namespace {

// The longest a waiting loop takes to notice stopping_, and so roughly what an idle front adds to
// its shutdown.
constexpr int kPollMs = 50;
constexpr std::size_t kBufferBytes = 65'536;

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// send() may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into a false result instead of a signal.
bool send_all(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool ssl_write_all(SSL* ssl, const char* data, std::size_t size) {
  while (size > 0) {
    const int sent = SSL_write(ssl, data, static_cast<int>(size));
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& folder, const std::string& subject_alt_names) {
  std::filesystem::create_directories(folder);
  TestCertificates made{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  const auto ca_key = folder / "ca.key";
  const auto request = folder / "server.csr";
  const auto extensions = folder / "server.ext";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before openssl reads it.
  std::ofstream(extensions) << "subjectAltName=" << subject_alt_names
                            << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  // -nodes leaves the private keys unencrypted, so neither the signing step nor the server has to
  // give a passphrase.
  const std::string curve = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
  run("openssl req -x509 " + curve + " -keyout " + quoted(ca_key) + " -out " + quoted(made.ca_file) +
      " -days 2 -subj '/CN=Corvane Test CA'");
  run("openssl req " + curve + " -keyout " + quoted(made.server_key) + " -out " + quoted(request) +
      " -subj '/CN=Corvane test host'");
  run("openssl x509 -req -in " + quoted(request) + " -CA " + quoted(made.ca_file) + " -CAkey " + quoted(ca_key) +
      " -CAcreateserial -days 2 -out " + quoted(made.server_chain) + " -extfile " + quoted(extensions));
  return made;
}

TlsFront::TlsFront(const TestCertificates& certificates, std::uint16_t backend_port) : backend_port_(backend_port) {
  // OpenSSL writes to the socket with plain write(): a client that hung up
  // must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certificates.server_chain.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, certificates.server_key.c_str(), SSL_FILETYPE_PEM) != 1) {
    if (context != nullptr) SSL_CTX_free(context);
    throw std::runtime_error("the TLS front could not load its certificate");
  }
  context_ = context;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which lets the system pick a free one, so tests running side by side don't
  // collide; getsockname() below finds out which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0) {
    throw std::runtime_error("the TLS front could not listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, since the thread uses the listener and the TLS context at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. Joining the acceptor first means no new socket or worker can appear; shutting
// the sockets down then wakes workers blocked in a handshake or a read. The lock is released
// before the joins because each worker takes it to remove its sockets, and the context is freed
// only when no worker uses it.
TlsFront::~TlsFront() {
  stopping_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TlsFront::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void TlsFront::trickle(std::size_t after_bytes, std::chrono::milliseconds per_byte) {
  // The delay is stored before the threshold, so a worker that already sees the new threshold also
  // sees its delay.
  trickle_ms_ = per_byte.count();
  trickle_after_ = after_bytes;
}

void TlsFront::accept_loop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // A timeout or an interrupted poll only leads back to the check of stopping_.
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Covers both lists. The worker takes the same mutex early in serve(), so it cannot get to
    // removing its sockets before the client is listed.
    std::lock_guard lock(mutex_);
    sockets_.push_back(client);
    workers_.emplace_back([this, client] { serve(client); });
  }
}

void TlsFront::serve(int client) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  const int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  {
    std::lock_guard lock(mutex_);
    sockets_.push_back(backend);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(backend_port_);
  SSL_set_fd(ssl, client);
  if (SSL_accept(ssl) == 1 && ::connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::vector<char> buffer(kBufferBytes);
    std::size_t passed_back = 0;
    while (!stopping_) {
      pollfd sides[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
      // Bytes that OpenSSL has already decrypted are invisible to poll(), so they are asked for
      // first; waiting on the socket alone could stall with data in hand. When some are pending,
      // poll() is skipped and the backend's revents stay 0 for this round.
      if (SSL_pending(ssl) == 0 && ::poll(sides, 2, kPollMs) <= 0) continue;
      if (SSL_pending(ssl) > 0 || (sides[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const int got = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
        if (got <= 0) {
          // The socket was readable but held no complete application data yet; the connection goes
          // on.
          if (SSL_get_error(ssl, got) == SSL_ERROR_WANT_READ) continue;
          break;
        }
        if (!send_all(backend, buffer.data(), static_cast<std::size_t>(got))) break;
      }
      if ((sides[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t got = ::recv(backend, buffer.data(), buffer.size(), 0);
        if (got <= 0) break;
        bool ok = true;
        // Sends the part below the threshold in one piece and the rest byte by byte. With a
        // threshold of 10 and 25 bytes received at the start, the first pass takes 10, and then 15
        // passes take one byte each after a sleep. passed_back lasts for the whole connection, so
        // the threshold counts across reads.
        for (std::size_t offset = 0; ok && offset < static_cast<std::size_t>(got);) {
          std::size_t take = static_cast<std::size_t>(got) - offset;
          if (passed_back >= trickle_after_) {
            take = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(trickle_ms_.load()));
            // Checked after each sleep, so a long trickle does not hold up the destructor for the
            // rest of the buffer.
            if (stopping_) ok = false;
          } else {
            take = std::min(take, trickle_after_ - passed_back);
          }
          ok = ok && ssl_write_all(ssl, buffer.data() + offset, take);
          offset += take;
          passed_back += take;
        }
        if (!ok) break;
      }
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  // Held until both sockets are closed and unlisted. Otherwise the destructor could shut down a
  // descriptor number that the system had already given to something else.
  std::lock_guard lock(mutex_);
  for (int socket : {client, backend}) {
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
  }
}

}  // namespace corvane::testing
