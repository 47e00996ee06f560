#pragma once

// The page's command endpoint, apart from any platform: what a request to the
// ipc scheme is answered with. The platform's web view hands each request over
// as plain values and sends back the answer it gets; everything decided here
// (origin, method, names, shell operations, refusals) is testable without a window.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "commands/command.hpp"
#include "commands/router.hpp"
#include "shell/answer_copies.hpp"
#include "shell/answer_parts.hpp"
#include "vault/atomic_write.hpp"

namespace corvane {

/// The scheme the page sends its commands to: `ipc://localhost/<command>`.
inline constexpr std::string_view kIpcScheme = "ipc";

/// The path prefix of the shell's own operations: `__shell/<plugin>/<operation>`.
inline constexpr std::string_view kShellPathPrefix = "__shell/";

/// Refused names longer than this are cut in the refusal's text.
inline constexpr std::size_t kMaxEchoedNameBytes = 128;

/// One request as the web view received it.
struct IpcRequest {
  std::string scheme;                          // "ipc" for commands
  std::string method;                          // "POST", "OPTIONS", ...
  std::optional<std::string> origin;           // the Origin header, when sent
  std::string path;                            // the address path, e.g. "/vault_open"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool from_app_view = true;  // sent by the app's own web view (not another view)
};

/// What the web view answers.
struct IpcAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  /// The parts of an answer sent in parts, in base64, handed to the app's
  /// page under `parts_id` after the answer (see answer_parts.hpp).
  std::vector<std::string> parts;
  std::string parts_id;
};

/// Called exactly once per handled request; from the calling thread, or from a
/// worker thread for commands the router runs.
using IpcReply = std::function<void(IpcAnswer)>;

/// A shell operation's refusal: status and the page's text.
struct ShellOperationRefusal {
  int status = 400;
  std::string message;
};

/// A shell operation's body, run on the thread that handles the request (the
/// platform's main thread); answers the JSON value the page receives.
using ShellOperationHandler = std::function<std::expected<Json, ShellOperationRefusal>(const Json& args)>;

/// One row of the shell operations: its name and its body. An operation is
/// available to the page exactly when it has a row.
struct ShellOperationEntry {
  std::string plugin;
  std::string operation;
  ShellOperationHandler handler;
};

/// The shell operations the page may use: one row per permitted operation.
class ShellOperationTable {
 public:
  /// Pairs every permitted operation with its handler from `handlers`. A
  /// permitted operation without a handler, or a handler nobody permitted, is
  /// a configuration fault and answers an error naming it.
  static std::expected<ShellOperationTable, std::string> build(
      const std::vector<std::pair<std::string, std::string>>& permitted, std::vector<ShellOperationEntry> handlers);

  /// The row of `plugin`.`operation`, or null for an operation the page may not use.
  const ShellOperationEntry* find(std::string_view plugin, std::string_view operation) const;

  std::size_t size() const { return rows_.size(); }

 private:
  std::vector<ShellOperationEntry> rows_;
};

/// Hands command requests to the router and shell operations to their table.
class IpcEndpoint {
 public:
  /// `router` and `operations` must outlive the endpoint. A binary write's
  /// compressed body may decompress to at most `write_limit` bytes (the vault's
  /// write limit). With `copies`, large files written or read compressed keep
  /// a compressed copy there for the next read of the same bytes.
  IpcEndpoint(CommandRouter& router, const ShellOperationTable& operations,
              std::size_t write_limit = kMaxVaultFileBytes, std::shared_ptr<AnswerCopies> copies = nullptr);
  /// Waits for the compressed bodies being decompressed; their commands still run.
  ~IpcEndpoint();
  IpcEndpoint(const IpcEndpoint&) = delete;
  IpcEndpoint& operator=(const IpcEndpoint&) = delete;

  /// The refusal a request gets before its body is read (wrong scheme, a
  /// foreign origin or view, a preflight, a method other than POST), or
  /// std::nullopt when the request may go on.
  std::optional<IpcAnswer> screen(const IpcRequest& request) const;

  /// Answers one request through `reply`, exactly once. A binary write whose
  /// body is gzip-compressed (the x-corvane-body-encoding header) is
  /// decompressed off the calling thread, then runs as if sent plain.
  void handle(IpcRequest request, IpcReply reply);

 private:
  IpcAnswer shell_operation(std::string_view path, std::string_view body) const;
  // `learn_written`: a large file written compressed, whose copy is being made:
  // the file as written is remembered for it.
  void route(std::string name, IpcRequest request, IpcReply reply, bool learn_written = false);
  void decode_then_route(std::string name, IpcRequest request, IpcReply reply);
  void inflate_bodies(const std::stop_token& stop);

  CommandRouter& router_;
  const ShellOperationTable& operations_;
  const std::size_t write_limit_;
  const std::shared_ptr<AnswerCopies> copies_;

  // Compressed bodies wait here for the one thread that decompresses them,
  // started with the first.
  std::mutex inflate_mutex_;
  std::condition_variable_any inflate_ready_;
  std::deque<std::function<void()>> inflate_queue_;
  std::jthread inflater_;
};

}  // namespace corvane
