/*
 * Takes a request by command name, runs the registered body on a pool thread and hands the encoded
 * outcome to the caller's responder. route_command looks the name up and queues a job; run decodes
 * the arguments, calls the body and encodes its result; finish_one then lowers the count that
 * wait_idle watches. A body can pass slow work to a second pool and wait for it. The entries and
 * the event sink have no lock, so both must be settled before the first request is routed. The
 * media resolver stands apart, under its own mutex.
 */
#include "commands/router.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane {

namespace {

// The command table, grouped by area. Names are matched byte for byte.
constexpr std::array<std::string_view, 41> kCommandNames = {
    "vault_open",
    "vault_pick_folder",
    "vault_create_in_folder",
    "vault_close",
    "recent_vaults_list",
    "recent_vaults_remove",
    "vault_list",
    "vault_stat",
    "vault_read_text",
    "vault_read_bytes",
    "vault_write_text",
    "vault_write_bytes",
    "vault_mkdir",
    "vault_rename",
    "vault_remove",
    "vault_watch_start",
    "vault_watch_stop",
    "config_read",
    "config_write",
    "open_external",
    "notify_show",
    "notify_schedule",
    "notify_permission",
    "notify_request_permission",
    "notify_open_settings",
    "sync_account_status",
    "sync_sign_in",
    "sync_sign_in_cancel",
    "sync_sign_out",
    "sync_delete_everything",
    "sync_vault_status",
    "sync_vault_enable",
    "sync_vault_disable",
    "sync_now",
    "sync_remote_vaults",
    "sync_join_vault",
    "update_status",
    "update_check",
    "update_set_auto",
    "update_install",
    "update_open_install_settings",
};

// Both bounds must follow the table: is_command_name turns away lengths outside them, and a longer
// name in the table would index past the end of `buckets`.
constexpr std::size_t kShortestName = 8;  // sync_now
constexpr std::size_t kLongestName = 28;  // update_open_install_settings

// Names bucketed by length, so a lookup compares only names of the same length.
struct NamesByLength {
  std::array<std::vector<std::string_view>, kLongestName + 1> buckets;
  NamesByLength() {
    for (const auto name : kCommandNames) buckets[name.size()].push_back(name);
  }
};

const NamesByLength& names_by_length() {
  static const NamesByLength table;
  return table;
}

// Argument values deeper than this are refused: every later walk over them
// (copies, serialising) recurses, and a worker's stack is finite.
constexpr int kMaxArgumentDepth = 128;

// How long a spare pool thread waits for work before it leaves.
constexpr auto kIdleThreadLinger = std::chrono::seconds(20);

// Shared media resolver; replaced as a whole so readers never see it half-built.
std::mutex media_mutex;
std::shared_ptr<const MediaResolver> media_resolver;

}  // namespace

std::span<const std::string_view> command_names() { return kCommandNames; }

bool is_command_name(std::string_view name) {
  if (name.size() < kShortestName || name.size() > kLongestName) return false;
  for (const auto candidate : names_by_length().buckets[name.size()]) {
    if (candidate == name) return true;
  }
  return false;
}

void set_media_resolver(MediaResolver resolver) {
  auto shared = std::make_shared<const MediaResolver>(std::move(resolver));
  std::lock_guard lock(media_mutex);
  media_resolver = std::move(shared);
}

std::optional<std::filesystem::path> resolve_media_path(std::string_view decoded_absolute_path) {
  std::shared_ptr<const MediaResolver> resolver;
  {
    // Only the pointer is copied under the lock. The call runs outside it, so a slow resolver does
    // not hold up other requests, and one replaced meanwhile stays alive until its call returns.
    std::lock_guard lock(media_mutex);
    resolver = media_resolver;
  }
  if (!resolver || !*resolver) return std::nullopt;
  return (*resolver)(decoded_absolute_path);
}

// ---- ElasticPool

struct ElasticPool::State {
  // Guards the queue and the counts below. Workers own the State jointly with the pool, so the
  // mutex still exists when the last worker unlocks it, even if the pool is gone by then.
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable all_gone;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  // Workers inside the timed wait, counting those already notified that have not yet retaken the
  // lock.
  std::size_t idle = 0;
  // Compared with all live threads, not just the idle ones: a worker that times out leaves only
  // while `threads` is above this.
  std::size_t kept_idle = 0;
  bool stopping = false;

  void worker() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (queue.empty()) {
        if (stopping) break;
        ++idle;
        // False only when the time ran out with nothing to do. With kept_idle 2 and three threads,
        // the first to time out leaves and the other two wait again.
        const bool woke = work_ready.wait_for(lock, kIdleThreadLinger, [this] { return stopping || !queue.empty(); });
        --idle;
        if (!woke && threads > kept_idle) break;
        continue;
      }
      // The job runs unlocked, so other workers go on and the job itself may submit more. It must
      // not throw: an exception that leaves a detached thread ends the process.
      auto job = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // release what the job captured before taking the lock again
      lock.lock();
    }
    --threads;
    if (threads == 0) all_gone.notify_all();
  }
};

ElasticPool::ElasticPool(std::size_t threads_kept_idle) : state_(std::make_shared<State>()) {
  state_->kept_idle = threads_kept_idle;
}

// Jobs still queued are destroyed unrun, while running ones are waited for. Dropping a
// run_blocking job destroys its promise, which its waiter sees as a cancelled task.
ElasticPool::~ElasticPool() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->queue.clear();
  state_->work_ready.notify_all();
  state_->all_gone.wait(lock, [this] { return state_->threads == 0; });
}

void ElasticPool::submit(std::function<void()> job) {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;  // dropped: the owner sees a cancelled job
  state_->queue.push_back(std::move(job));
  // The new job is already counted in the queue. With one idle worker, a first job finds 1 >= 1
  // and wakes it; a second that comes before the worker has retaken the lock finds 1 < 2 and
  // starts a thread.
  if (state_->idle >= state_->queue.size()) {
    state_->work_ready.notify_one();
    return;
  }
  // Counted before the thread exists, so the destructor waits for it even if it has not run yet.
  ++state_->threads;
  std::thread([state = state_] { state->worker(); }).detach();
}

// ---- failures and replies

std::string_view catch_all_code(ErrorFamily family) { return family == ErrorFamily::vault ? "IO" : "LOCAL"; }

CommandFailure background_task_failed(ErrorFamily family, std::string_view what) {
  Json record = Json::object();
  record["code"] = catch_all_code(family);
  record["message"] = std::string("Background task failed: ") + std::string(what);
  return CommandFailure{std::move(record)};
}

CommandResponse CommandRouter::not_found(std::string_view name) {
  return refusal(404, std::string("Command ") + std::string(name) + " not found");
}

CommandResponse CommandRouter::refusal(int status, std::string_view message) {
  return CommandResponse{status, "text/plain; charset=utf-8", std::string(message)};
}

bool accepts_plain_text(const std::map<std::string, std::string>& headers) {
  const auto accept = headers.find("accept");
  return accept != headers.end() && accept->second.find("text/plain") != std::string::npos;
}

// Tries the forms in order: raw bytes, plain text, then JSON. A text for a page that does not
// accept plain text becomes a JSON string.
CommandResponse encode_result(CommandResult result, bool plain_text_accepted) {
  if (result.has_value()) {
    if (result->binary) {
      return CommandResponse{200, "application/octet-stream", std::move(result->bytes), std::move(result->file)};
    }
    if (result->text && plain_text_accepted) {
      return CommandResponse{200, "text/plain; charset=utf-8", std::move(result->bytes)};
    }
    try {
      // Strict: a value that cannot become valid JSON (bad UTF-8) is refused with the
      // conversion's own text rather than sent half-right.
      if (result->text) {
        return CommandResponse{200, "application/json",
                               Json(result->bytes).dump(-1, ' ', false, Json::error_handler_t::strict)};
      }
      return CommandResponse{200, "application/json", result->json.dump(-1, ' ', false, Json::error_handler_t::strict),
                             std::move(result->file)};
    } catch (const Json::exception& error) {
      return CommandRouter::refusal(500, error.what());
    }
  }
  const Json& record = result.error().record;
  // Both kinds of refusal carry 400; the content type tells a plain message from a record.
  if (record.is_string()) return CommandRouter::refusal(400, record.get<std::string>());
  // An error record carries user texts and paths; a stray invalid byte must not
  // lose the whole record, so it is replaced rather than refused.
  return CommandResponse{400, "application/json", record.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

std::expected<Json, CommandFailure> decode_arguments(std::string_view name, std::string_view body) {
  auto refuse = [name](std::string_view problem) {
    return std::unexpected(
        CommandFailure{Json("invalid args for command `" + std::string(name) + "`: " + std::string(problem))});
  };
  if (name == kRawBodyCommand) return Json::object();
  // A blank body means no arguments, so a missing key is reported later, by required_arg.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return Json::object();

  // Keys already seen in each open object; a repeated key makes the body ambiguous.
  std::vector<std::vector<std::string>> open_objects;
  // The callback's answer can only keep or drop a value, so findings go into flags that are judged
  // once the parse has succeeded.
  bool duplicate = false;
  bool too_deep = false;
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth > kMaxArgumentDepth) too_deep = true;
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case Json::parse_event_t::key: {
        const auto key = parsed.get<std::string>();
        // The innermost open object has its own list: {"a":{"a":1}} passes, while {"a":1,"a":2}
        // sets the flag.
        auto& seen = open_objects.back();
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) duplicate = true;
        seen.push_back(key);
        break;
      }
      default:
        break;
    }
    return true;
  };
  Json args;
  try {
    args = Json::parse(body.begin(), body.end(), callback);
  } catch (const Json::parse_error& error) {
    return refuse(std::string("the request body is not valid JSON (") + error.what() + ")");
  }
  if (too_deep) return refuse("the request body nests more than " + std::to_string(kMaxArgumentDepth) + " levels deep");
  if (duplicate) return refuse("the request body repeats a key");
  if (!args.is_object()) return refuse("the request body must be a JSON object of named arguments");
  return args;
}

// ---- the router

class CommandRouter::RequestContext final : public CommandContext {
 public:
  RequestContext(ErrorFamily family, ElasticPool& blocking_pool, const EventSink& events)
      : family_(family), blocking_pool_(blocking_pool), events_(events) {}

  CommandResult run_blocking(std::function<CommandResult()> work) override {
    // submit takes a std::function, which needs a copyable callable; a promise can only be moved,
    // so the job shares it by pointer.
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    blocking_pool_.submit([promise, work = std::move(work)]() mutable {
      std::optional<CommandResult> result;
      std::exception_ptr failure;
      try {
        result.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
      // What the work holds (an open vault, say) is let go before the caller
      // goes on, so a command that follows sees it released.
      work = nullptr;
      if (failure)
        promise->set_exception(failure);
      else
        promise->set_value(std::move(*result));
    });
    try {
      // Blocks this worker until the job ends, and rethrows what the job threw. future_error
      // derives from std::exception, so its handler has to come first; it catches the broken
      // promise of a job the pool dropped.
      return future.get();
    } catch (const std::future_error&) {
      return std::unexpected(background_task_failed(family_, "the task was cancelled"));
    } catch (const std::exception& error) {
      return std::unexpected(background_task_failed(family_, error.what()));
    } catch (...) {
      return std::unexpected(background_task_failed(family_, "the task failed with an unknown error"));
    }
  }

  bool emit(std::string_view event, const Json& payload) override { return events_ ? events_(event, payload) : false; }

  // Returns a copy, unlike the reference held here, so it can be used after the request.
  EventSink event_sink() override { return events_; }

 private:
  ErrorFamily family_;
  ElasticPool& blocking_pool_;
  const EventSink& events_;
};

// The numbers are threads kept while idle, not limits: both pools grow with demand.
CommandRouter::CommandRouter()
    : blocking_pool_(std::make_unique<ElasticPool>(2)), task_pool_(std::make_unique<ElasticPool>(4)) {}

// Running commands may be waiting on the blocking pool, so the task pool has to drain while that
// one still works.
CommandRouter::~CommandRouter() {
  task_pool_.reset();
  blocking_pool_.reset();
}

void CommandRouter::add(std::string_view name, ErrorFamily family, CommandBody body) {
  if (!is_command_name(name)) throw std::logic_error("not a command name: " + std::string(name));
  if (!body) throw std::logic_error("empty command body: " + std::string(name));
  const auto [where, inserted] = entries_.emplace(std::string(name), Entry{family, std::move(body)});
  if (!inserted) throw std::logic_error("command registered twice: " + std::string(name));
}

bool CommandRouter::has(std::string_view name) const {
  return is_command_name(name) && entries_.contains(std::string(name));
}

void CommandRouter::set_event_sink(EventSink sink) { events_ = std::move(sink); }

// False means the name is unknown or has no body registered, and `respond` is then not called.
// After true, the answer comes through `respond` on a pool thread.
bool CommandRouter::route_command(std::string name, std::string body, std::map<std::string, std::string> headers,
                                  Responder respond, std::function<bool(const FileIdentity&)> known_file) {
  if (!is_command_name(name)) return false;
  const auto found = entries_.find(name);
  if (found == entries_.end()) return false;
  {
    // Counted before the job is queued, so wait_idle cannot see zero while an accepted command
    // waits to start.
    std::lock_guard lock(idle_mutex_);
    ++in_flight_;
  }
  const Entry& entry = found->second;
  CommandRequest request{std::move(name), Json::object(), std::move(body), std::move(headers), std::move(known_file)};
  // The job holds references into the router, its entry included; the destructor drains the pool
  // before the entries go.
  task_pool_->submit([this, &entry, request = std::move(request), respond = std::move(respond)]() mutable {
    run(entry, std::move(request), respond);
    finish_one();
  });
  return true;
}

void CommandRouter::run(const Entry& entry, CommandRequest request, const Responder& respond) {
  CommandResult result;
  // The raw text command may bring its arguments in a header, which leaves the body free for the
  // text itself; without that header they are read from the body.
  const auto header_args =
      request.name == kRawTextCommand ? request.headers.find(std::string(kArgumentsHeader)) : request.headers.end();
  const bool raw_text = header_args != request.headers.end();
  if (auto args = decode_arguments(request.name, raw_text ? header_args->second : request.body)) {
    request.args = std::move(*args);
    RequestContext context(entry.family, *blocking_pool_, events_);
    try {
      result = entry.body(context, request);
    } catch (const std::exception& error) {
      result = std::unexpected(background_task_failed(entry.family, error.what()));
    } catch (...) {
      result = std::unexpected(background_task_failed(entry.family, "the task failed with an unknown error"));
    }
  } else {
    result = std::unexpected(std::move(args.error()));
  }
  respond(encode_result(std::move(result), accepts_plain_text(request.headers)));
}

void CommandRouter::finish_one() {
  std::lock_guard lock(idle_mutex_);
  --in_flight_;
  if (in_flight_ == 0) idle_changed_.notify_all();
}

std::size_t CommandRouter::in_flight() const {
  std::lock_guard lock(idle_mutex_);
  return in_flight_;
}

// Answers false when the time runs out first. It does not stop new commands from being accepted,
// so zero lasts only if the caller has ended the routing.
bool CommandRouter::wait_idle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(idle_mutex_);
  return idle_changed_.wait_for(lock, timeout, [this] { return in_flight_ == 0; });
}

}  // namespace corvane
