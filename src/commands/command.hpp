#pragma once

// What a command body sees of the page's request, and what it answers.
// The router decodes the request, runs the body on a worker thread, and turns
// the outcome into the reply the page receives.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vault/file_identity.hpp"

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
  // Offered by the caller for a read of a whole file: asked with the file's
  // identity before it is read, answers true when the caller holds the bytes
  // of the file in that state already (the file is then not read).
  std::function<bool(const FileIdentity&)> known_file;
};

// A successful answer: a JSON value, raw bytes for binary reads, or a text
// (valid UTF-8) whose answer is the JSON string of it. A page that accepts
// plain text receives such a text as it is: a file's text then needs no
// escaping here and no JSON parse in the page.
struct CommandReply {
  bool binary = false;
  Json json;
  std::string bytes;
  bool text = false;  // `bytes` holds the text of a JSON string answer
  // The file whose whole bytes were read (in `bytes`, unless the caller knew
  // them) or written, when it stayed the same throughout.
  std::optional<FileSeen> file;

  static CommandReply of_json(Json value) { return CommandReply{false, std::move(value), {}, false, {}}; }
  static CommandReply of_bytes(std::string data) { return CommandReply{true, nullptr, std::move(data), false, {}}; }
  static CommandReply of_text(std::string text) { return CommandReply{false, nullptr, std::move(text), true, {}}; }
};

// A refusal: the error record the page receives (`{code, message[, path]}`).
// A record that is a bare JSON string is the shell's own refusal text (argument
// errors and the like): the page receives it as a plain message, not a record.
struct CommandFailure {
  Json record;
};

using CommandResult = std::expected<CommandReply, CommandFailure>;

// Delivers a native event ("vault://fs", ...) to the page. Answers false when
// the delivery could not be started. Safe to call from any thread, and valid
// until the process ends, so long-lived producers (the watcher) may keep one.
using EventSink = std::function<bool(std::string_view event, const Json& payload)>;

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

  // A sink that outlives this request, for producers that keep sending events
  // after the command has answered (a watcher started by a command).
  virtual EventSink event_sink() {
    return [](std::string_view, const Json&) { return false; };
  }
};

using CommandBody = std::function<CommandResult(CommandContext&, const CommandRequest&)>;

// The media scope: which local files the page may load through media URLs
// (asset://localhost/<percent-encoded absolute path>). The vault registry
// installs the resolver; it gets the decoded absolute path and answers the
// file to serve, or nothing to refuse. Until one is installed every media
// request is refused.
using MediaResolver = std::function<std::optional<std::filesystem::path>(std::string_view decoded_absolute_path)>;

// Installs (or replaces) the resolver; safe from any thread.
void set_media_resolver(MediaResolver resolver);

// Asks the installed resolver; nothing when none is installed.
std::optional<std::filesystem::path> resolve_media_path(std::string_view decoded_absolute_path);

}  // namespace corvane
