#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of network clients. It
// answers from a queue of scripted responses first and then from a handler,
// records every request it receives, and can drop a connection instead of
// answering. Each connection is served on its own thread, so a handler may
// block (to hold an answer) without stopping other requests.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// The first value of header `name` in `headers`, ASCII case ignored.
std::optional<std::string> header_value(const HeaderList& headers, std::string_view name);

/// One request as it arrived.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  HeaderList headers;  // in the order sent
  std::string body;

  std::optional<std::string> header(std::string_view name) const { return header_value(headers, name); }
};

/// One scripted answer.
struct ScriptedResponse {
  int status = 200;
  HeaderList headers;
  std::string body;
  /// Close the connection without answering.
  bool drop = false;
  /// Bytes sent as they are instead of the status line, headers and body.
  std::optional<std::string> raw;

  static ScriptedResponse with(int status, std::string body = {}, HeaderList headers = {}) {
    return ScriptedResponse{status, std::move(headers), std::move(body), false, std::nullopt};
  }
  static ScriptedResponse dropped() { return ScriptedResponse{0, {}, {}, true, std::nullopt}; }
};

class LoopbackServer {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  /// Binds 127.0.0.1 on a free port and starts serving. Without a handler an
  /// unscripted request gets 404.
  explicit LoopbackServer(Handler handler = {});
  /// Stops accepting, closes every connection and waits for their threads.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  /// "http://127.0.0.1:<port>"
  std::string base_url() const;

  /// Queues an answer for the next request that arrives.
  void enqueue(ScriptedResponse response);
  void set_handler(Handler handler);

  /// Every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  void clear_requests();

 private:
  void accept_loop();
  void serve(int connection);
  ScriptedResponse answer(const RecordedRequest& request);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  Handler handler_;
  std::deque<ScriptedResponse> script_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
  std::thread acceptor_;
};

}  // namespace corvane::testing
