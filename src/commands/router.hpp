#pragma once

// The command router: the fixed table of command names, the registration of
// command bodies, and the common road of every request (decode, run on a
// worker, answer exactly once).
//
// Command bodies are registered by area from app_setup (src/lib/setup.cpp),
// e.g. `register_vault_commands(router, app_state)`. A name outside the fixed
// table cannot be registered; a name of the table without a registered body is
// answered like an unknown one.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/command.hpp"

namespace corvane {

// The 41 names the page may call, and nothing else.
std::span<const std::string_view> command_names();

// Whether `name` is one of the table, byte for byte. Names shorter than the
// shortest or longer than the longest are refused before any comparison.
bool is_command_name(std::string_view name);

// The only command whose request body is raw file bytes (with its metadata in
// the x-corvane-* headers) rather than a JSON object of arguments.
inline constexpr std::string_view kRawBodyCommand = "vault_write_bytes";

// vault_write_text may come with its text as the whole request body, raw, and
// its other named arguments as a JSON object in this header (decoded by the
// shell): a large text then needs no escaping in the page and no JSON parse here.
inline constexpr std::string_view kRawTextCommand = "vault_write_text";
inline constexpr std::string_view kArgumentsHeader = "x-corvane-args";

// A thread pool that never makes a job wait for another one: when every thread
// is busy it starts one more, and threads idle for a while leave. Commands may
// hold a thread for minutes (a sign-in), so a fixed pool could starve.
class ElasticPool {
 public:
  explicit ElasticPool(std::size_t threads_kept_idle = 2);
  // Waits for the jobs already started; jobs still queued are dropped, which
  // their owners see as cancellation.
  ~ElasticPool();
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  void submit(std::function<void()> job);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What the shell sends back for one request.
struct CommandResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<FileSeen> file;  // the reply's, on success
};

using Responder = std::function<void(CommandResponse)>;

class CommandRouter {
 public:
  CommandRouter();
  ~CommandRouter();
  CommandRouter(const CommandRouter&) = delete;
  CommandRouter& operator=(const CommandRouter&) = delete;

  // Registers the body of `name` (one of the fixed table) under its error
  // family. Registration happens at start-up, before the first request;
  // a name outside the table or registered twice throws std::logic_error.
  void add(std::string_view name, ErrorFamily family, CommandBody body);

  // Whether a body is registered for `name`.
  bool has(std::string_view name) const;

  // Where events from command bodies go (the shell's page delivery).
  void set_event_sink(EventSink sink);

  // Called on the main thread once per request of the page. Answers false,
  // without running anything, when the name is not in the table or has no
  // body; the caller then refuses with `not_found(name)`. Otherwise starts the
  // command on a worker and answers true; `respond` is later called exactly
  // once, on a worker thread.
  // `known_file` is handed to the command (see CommandRequest).
  bool route_command(std::string name, std::string body, std::map<std::string, std::string> headers, Responder respond,
                     std::function<bool(const FileIdentity&)> known_file = {});

  // The number of routed requests that have not answered yet.
  std::size_t in_flight() const;

  // Waits until no request is in flight, or until `timeout` has passed.
  // Answers whether the router became idle.
  bool wait_idle(std::chrono::milliseconds timeout) const;

  // The shell's refusal of a name it does not route: "Command <name> not found".
  static CommandResponse not_found(std::string_view name);

  // The shell's refusal with its own text (a plain message, not a record).
  static CommandResponse refusal(int status, std::string_view message);

 private:
  struct Entry {
    ErrorFamily family;
    CommandBody body;
  };
  class RequestContext;

  void run(const Entry& entry, CommandRequest request, const Responder& respond);
  void finish_one();

  std::unordered_map<std::string, Entry> entries_;
  EventSink events_;
  mutable std::mutex idle_mutex_;
  mutable std::condition_variable idle_changed_;
  std::size_t in_flight_ = 0;
  // Declared last: destroyed first, so no job outlives the state it uses.
  std::unique_ptr<ElasticPool> blocking_pool_;
  std::unique_ptr<ElasticPool> task_pool_;
};

// The catch-all error code of a family: IO for the vault family, LOCAL for
// sync and updates.
std::string_view catch_all_code(ErrorFamily family);

// The record of a background task that failed unexpectedly.
CommandFailure background_task_failed(ErrorFamily family, std::string_view what);

// Turns a finished command's outcome into the reply the page receives. A text
// answer goes as plain text when `plain_text_accepted`, else as a JSON string.
// Taken by value: a file's bytes move into the reply rather than being copied.
CommandResponse encode_result(CommandResult result, bool plain_text_accepted = false);

// Whether a request's headers accept text answers as plain text: its Accept
// header names text/plain (a bare */* does not, so a caller that knows only
// JSON answers keeps getting JSON).
bool accepts_plain_text(const std::map<std::string, std::string>& headers);

// Decodes a request body into the argument object of `name`: raw for the raw
// body command, else a JSON object (an empty body counts as no arguments).
// Duplicate keys, malformed JSON and non-object bodies are refused.
std::expected<Json, CommandFailure> decode_arguments(std::string_view name, std::string_view body);

}  // namespace corvane
