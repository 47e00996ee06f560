/*
 * Serves HTTP/1.1 over IPv4 loopback sockets with one accepting thread and one worker thread per
 * connection. The acceptor hands each socket to serve(), which cuts requests out of a byte buffer,
 * gets a response from answer(), writes it and loops while the connection stays open. One mutex
 * covers the script, the handler, the recorded requests, the connection list and the stop flag,
 * and it is not held while a handler runs. Shutdown depends on its order: the flag is set and open
 * sockets are shut down, then the acceptor is joined, then the workers.
 */
#include "support/loopback_server.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::testing {

namespace {

// Checked between reads while the blank line is still absent, so a head can overshoot this by up
// to one 65536-byte read before the connection is given up.
constexpr std::size_t kMaxHeadBytes = 1 << 20;
// Bounds how long accept_loop() sleeps before it looks at stopping_ again, and so how long the
// destructor waits for an idle acceptor.
constexpr int kPollMs = 50;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The result is a view into the argument, so a caller must copy it before the underlying text goes
// away; serve() does so for header values.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A status that is not listed still gets a well-formed status line: 418 is sent as "418 Status".
std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 412:
      return "Precondition Failed";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Reads more bytes into `buffer`; false when the peer closed or failed.
bool read_more(int connection, std::string& buffer) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
    if (got > 0) {
      buffer.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    // A signal can interrupt recv before any data arrives, which is not a closed connection, so
    // the read is repeated. A result of 0 is the peer's orderly close and falls through to false.
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool send_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process. The kernel may take only part of the bytes, hence the loop over
    // the rest.
    const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads a chunked body from `buffer` (refilled from the connection) into `body`.
bool read_chunked(int connection, std::string& buffer, std::string& body) {
  // Each pass consumes one chunk. For "5\r\nhello\r\n" the size is 5, the loop waits for 7 bytes
  // (data and line end), appends 5 and erases 7. The chunk of size 0 appends nothing and ends the
  // body.
  for (;;) {
    std::size_t line_end;
    while ((line_end = buffer.find("\r\n")) == std::string::npos) {
      if (!read_more(connection, buffer)) return false;
    }
    std::size_t size = 0;
    const std::string_view line(buffer.data(), line_end);
    // Parsing stops at the first character that is not a hex digit, so "1a;name=x" gives 26 and
    // the chunk extension is ignored.
    std::from_chars(line.data(), line.data() + line.size(), size, 16);
    buffer.erase(0, line_end + 2);
    while (buffer.size() < size + 2) {
      if (!read_more(connection, buffer)) return false;
    }
    body.append(buffer, 0, size);
    buffer.erase(0, size + 2);
    if (size == 0) return true;
  }
}

}  // namespace

std::optional<std::string> header_value(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so several servers can run side by side; getsockname
  // below reads back which one it picked.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0) {
    ::close(listener_);
    throw std::runtime_error("bind on 127.0.0.1 failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because the loop uses the listener and the shared members as soon as it runs.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // A worker may be blocked in recv without a timeout; the shutdown makes that call return so
    // the worker can be joined. Closing the descriptor stays with serve().
    for (int connection : connections_) ::shutdown(connection, SHUT_RDWR);
  }
  // Joined without the mutex, which the acceptor and the finishing workers still need. A handler
  // that is blocking must be let go by its owner, or the joins below do not return.
  acceptor_.join();
  // No new worker starts once the acceptor has ended.
  for (auto& worker : workers_) worker.join();
  ::close(listener_);
}

std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::enqueue(ScriptedResponse response) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(response));
}

// A request already being answered keeps the copy of the old handler it took in answer().
void LoopbackServer::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void LoopbackServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void LoopbackServer::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd waiting{listener_, POLLIN, 0};
    // A timeout and an error both lead back to the check of the stop flag.
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    // The destructor may have set the flag after the check at the top of the loop. Its pass over
    // connections_ would have missed this socket, and a worker on it could block with nobody to
    // wake it.
    if (stopping_) {
      ::close(connection);
      return;
    }
    connections_.push_back(connection);
    workers_.emplace_back([this, connection] { serve(connection); });
  }
}

// The request is recorded before a response is chosen, so a test can see it while its answer is
// held back. The handler is copied and called outside the lock, so a blocking handler does not
// stall other connections or the accessors.
ScriptedResponse LoopbackServer::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!script_.empty()) {
      ScriptedResponse next = std::move(script_.front());
      script_.pop_front();
      return next;
    }
    handler = handler_;
  }
  if (handler) return handler(request);
  return ScriptedResponse::with(404);
}

void LoopbackServer::serve(int connection) {
  std::string buffer;
  for (;;) {
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeadBytes || !read_more(connection, buffer)) goto done;
    }
    RecordedRequest request;
    bool chunked = false;
    bool close_after = false;
    std::size_t content_length = 0;
    {
      const std::string head = buffer.substr(0, head_end);
      // What remains in the buffer is the start of the body or, on a kept-open connection,
      // possibly the next request, so the buffer outlives this pass.
      buffer.erase(0, head_end + 4);
      std::size_t line_start = 0;
      std::size_t line_end = head.find("\r\n");
      const std::string_view request_line(head.data(), line_end == std::string::npos ? head.size() : line_end);
      const auto first_space = request_line.find(' ');
      // Without a first space, npos + 1 wraps to 0 and this search just starts at the beginning;
      // the check below then rejects the line.
      const auto second_space = request_line.find(' ', first_space + 1);
      if (first_space == std::string_view::npos || second_space == std::string_view::npos) goto done;
      request.method = request_line.substr(0, first_space);
      request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
      while (line_end != std::string::npos) {
        line_start = line_end + 2;
        line_end = head.find("\r\n", line_start);
        const std::string_view line(head.data() + line_start,
                                    (line_end == std::string::npos ? head.size() : line_end) - line_start);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name(line.substr(0, colon));
        std::string value(trim(line.substr(colon + 1)));
        if (equal_ignoring_case(name, "Content-Length")) {
          std::from_chars(value.data(), value.data() + value.size(), content_length);
        }
        if (equal_ignoring_case(name, "Transfer-Encoding") && value.find("chunked") != std::string::npos) {
          chunked = true;
        }
        if (equal_ignoring_case(name, "Connection") && equal_ignoring_case(value, "close")) close_after = true;
        request.headers.emplace_back(std::move(name), std::move(value));
      }
    }
    // Chunked coding wins over a Content-Length. With neither header the length stays 0 and the
    // body is empty.
    if (chunked) {
      if (!read_chunked(connection, buffer, request.body)) goto done;
    } else {
      while (buffer.size() < content_length) {
        if (!read_more(connection, buffer)) goto done;
      }
      request.body = buffer.substr(0, content_length);
      buffer.erase(0, content_length);
    }

    ScriptedResponse response = answer(request);
    if (response.drop) goto done;
    if (response.raw) {
      send_all(connection, *response.raw);
      goto done;
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason(response.status)) + "\r\n";
    bool has_length = false;
    for (const auto& [name, value] : response.headers) {
      // A response that brings its own Content-Length keeps it, even if it differs from the body
      // size. Otherwise the length is added, because a client on a kept-open connection could not
      // tell where the body ends.
      if (equal_ignoring_case(name, "Content-Length")) has_length = true;
      head += name + ": " + value + "\r\n";
    }
    if (!has_length) head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (close_after) head += "Connection: close\r\n";
    head += "\r\n";
    if (!send_all(connection, head) || !send_all(connection, response.body) || close_after) goto done;
  }
done:
  // Closing and unregistering happen under one lock, so the destructor cannot shut down a
  // descriptor number that the system has meanwhile given to another socket.
  std::lock_guard lock(mutex_);
  ::shutdown(connection, SHUT_RDWR);
  ::close(connection);
  connections_.erase(std::remove(connections_.begin(), connections_.end(), connection), connections_.end());
}

}  // namespace corvane::testing
