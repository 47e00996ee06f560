#pragma once

// What a command body sees of the page's request, and what it answers.
// The router decodes the request, runs the body on a worker thread, and turns
// the outcome into the reply the page receives.

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane {

using Json = nlohmann::ordered_json;

// The error family a command belongs to; it fixes the catch-all code of a
// failed background task (IO for the vault family, LOCAL for sync and updates).
enum class ErrorFamily { vault, sync, update };

// One command request of the page.
struct CommandRequest {
  std::string name;
  Json args = Json::object();                  // the JSON argument object (empty for raw bodies)
  std::string body;                            // the raw request body, as received
  std::map<std::string, std::string> headers;  // request headers, names in lower case
};

// A successful answer: a JSON value, or raw bytes for binary reads.
struct CommandReply {
  bool binary = false;
  Json json;
  std::string bytes;

  static CommandReply of_json(Json value) { return CommandReply{false, std::move(value), {}}; }
  static CommandReply of_bytes(std::string data) { return CommandReply{true, nullptr, std::move(data)}; }
};

// A refusal: the error record the page receives (`{code, message[, path]}`).
struct CommandFailure {
  Json record;
};

using CommandResult = std::expected<CommandReply, CommandFailure>;

// Services the router hands to every running command body.
class CommandContext {
 public:
  virtual ~CommandContext() = default;

  // Runs `work` on the blocking pool and waits for it. A job that throws or is
  // cancelled answers "Background task failed: " and its text under the
  // family's catch-all code.
  virtual CommandResult run_blocking(std::function<CommandResult()> work) = 0;

  // Sends a native event ("vault://fs", ...) to the page. Answers false when
  // the delivery could not be started.
  virtual bool emit(std::string_view event, const Json& payload) = 0;
};

using CommandBody = std::function<CommandResult(CommandContext&, const CommandRequest&)>;

}  // namespace corvane
