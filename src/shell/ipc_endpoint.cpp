#include "shell/ipc_endpoint.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include "lib/guards.hpp"
#include "shell/answer_encoding.hpp"
#include "shell/body_encoding.hpp"
#include "vault/error.hpp"
#include "vault/write_request.hpp"

namespace corvane {

namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr int kStatusOk = 200;
// The one command whose answers have compressed copies: a whole file's bytes.
constexpr std::string_view kCopiedCommand = "vault_read_bytes";
constexpr std::string_view kAllowedRequestHeaders =
    "content-type, x-corvane-root, x-corvane-path, x-corvane-expect, x-corvane-accept-encoding, "
    "x-corvane-body-encoding, x-corvane-args, x-corvane-accept-parts";
// How long the page may reuse a preflight answer, in seconds.
constexpr std::string_view kPreflightMaxAgeSeconds = "600";

std::pair<std::string, std::string> allow_app_origin() {
  return {"Access-Control-Allow-Origin", std::string(kAppOrigin)};
}

IpcAnswer plain(int status, std::string message) {
  return IpcAnswer{status, std::string(kPlainText), std::move(message), {allow_app_origin()}};
}

IpcAnswer from_response(CommandResponse response) {
  return IpcAnswer{response.status, std::move(response.content_type), std::move(response.body), {allow_app_origin()}};
}

// A large body goes compressed to a page that accepts it; the page's script
// reads the encoding header, so the header is exposed to it (expose_headers).
// A file's bytes read whole may have a compressed copy from an earlier read or write.
// The file the bytes were read from (`seen`) is remembered for the copy, so
// that the next read of it in the same state need not read it.
IpcAnswer encoded(IpcAnswer answer, bool gzip_accepted, AnswerCopies* copies, std::size_t piece_bytes,
                  const std::optional<FileSeen>& seen) {
  if (!gzip_accepted || answer.body.size() < kCompressFromBytes) return answer;
  const bool copied = copies != nullptr && answer.status == kStatusOk && answer.body.size() >= kCopyFromBytes;
  const PlainKey key = copied ? AnswerCopies::key_of(answer.body) : PlainKey{};
  std::optional<std::string> compressed = copied ? copies->find(key) : std::nullopt;
  if (!compressed) {
    compressed = gzip_compress(answer.body, std::numeric_limits<unsigned>::max(), piece_bytes);
    if (!compressed) return answer;
    if (copied) copies->keep(key, *compressed);
  }
  if (copied && seen) copies->remember(*seen, key);
  answer.body = std::move(*compressed);
  answer.headers.emplace_back(kAnswerEncodingHeader, kGzipEncoding);
  return answer;
}

// A large answer to a page that takes parts goes as an empty body whose
// header tells the layout; the parts are handed to the page after it (see
// answer_parts.hpp).
// The header telling the page the layout of `count` parts of `total` bytes.
void add_parts_header(IpcAnswer& answer, std::size_t count, std::size_t total) {
  answer.headers.emplace_back(
      kAnswerPartsHeader, std::to_string(count) + " " + std::to_string(total) + " " + std::to_string(kAnswerPartBytes));
}

IpcAnswer parted(IpcAnswer answer, const std::optional<std::string>& id) {
  if (!id || answer.status != kStatusOk || answer.body.size() < kPartedFromBytes) return answer;
  const std::size_t total = answer.body.size();
  const std::size_t count = (total + kAnswerPartBytes - 1) / kAnswerPartBytes;
  answer.parts = answer_parts(answer.body);
  answer.parts_id = *id;
  std::string().swap(answer.body);
  add_parts_header(answer, count, total);
  return answer;
}

// The headers the page's script reads from an answer.
void expose_headers(IpcAnswer& answer) {
  std::string exposed;
  for (const auto& [name, value] : answer.headers) {
    if (name != kAnswerEncodingHeader && name != kAnswerPartsHeader) continue;
    if (!exposed.empty()) exposed += ", ";
    exposed += name;
  }
  if (!exposed.empty()) answer.headers.emplace_back("Access-Control-Expose-Headers", std::move(exposed));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The refusal of a compressed write that decompresses past the write limit:
// the record the write itself refuses so large a file with.
IpcAnswer over_write_limit(const IpcRequest& request, std::size_t limit) {
  std::optional<std::string> path;
  if (const auto header = request.headers.find("x-corvane-path"); header != request.headers.end()) {
    path = decode_path_header(header->second);
  }
  VaultError error(VaultErrorCode::unsupported,
                   "File is larger than the " + std::to_string(limit >> 20) + " MB write limit");
  error.path = std::move(path);
  return from_response(encode_result(std::unexpected(CommandFailure{Json(to_json(error))})));
}

}  // namespace

std::expected<ShellOperationTable, std::string> ShellOperationTable::build(
    const std::vector<std::pair<std::string, std::string>>& permitted, std::vector<ShellOperationEntry> handlers) {
  ShellOperationTable table;
  for (const auto& [plugin, operation] : permitted) {
    auto found = std::find_if(handlers.begin(), handlers.end(), [&](const ShellOperationEntry& entry) {
      return entry.plugin == plugin && entry.operation == operation;
    });
    if (found == handlers.end() || !found->handler) {
      return std::unexpected("the shell operation " + plugin + "." + operation + " is permitted but has no handler");
    }
    table.rows_.push_back(std::move(*found));
    handlers.erase(found);
  }
  if (!handlers.empty()) {
    return std::unexpected("the shell operation " + handlers.front().plugin + "." + handlers.front().operation +
                           " has a handler but is not permitted");
  }
  return table;
}

const ShellOperationEntry* ShellOperationTable::find(std::string_view plugin, std::string_view operation) const {
  for (const auto& row : rows_) {
    if (row.plugin == plugin && row.operation == operation) return &row;
  }
  return nullptr;
}

IpcEndpoint::IpcEndpoint(CommandRouter& router, const ShellOperationTable& operations, std::size_t write_limit,
                         std::shared_ptr<AnswerCopies> copies)
    : router_(router), operations_(operations), write_limit_(write_limit), copies_(std::move(copies)) {}

IpcEndpoint::~IpcEndpoint() {
  if (inflater_.joinable()) {
    inflater_.request_stop();
    inflater_.join();
  }
}

std::optional<IpcAnswer> IpcEndpoint::screen(const IpcRequest& request) const {
  if (request.scheme != kIpcScheme) return IpcAnswer{404, std::string(kPlainText), "Not found", {}};
  // Only the app's own page may call the native half; anything else runs nothing.
  const auto origin = request.origin ? std::optional<std::string_view>(*request.origin) : std::nullopt;
  if (!is_app_request_origin(origin) || !request.from_app_view) {
    return IpcAnswer{403, std::string(kPlainText), "Requests from this origin are not accepted", {}};
  }
  if (request.method == "OPTIONS") {
    return IpcAnswer{204,
                     "text/plain",
                     "",
                     {allow_app_origin(),
                      {"Access-Control-Allow-Methods", "POST"},
                      {"Access-Control-Allow-Headers", std::string(kAllowedRequestHeaders)},
                      {"Access-Control-Max-Age", std::string(kPreflightMaxAgeSeconds)}}};
  }
  if (request.method != "POST") return plain(405, "Commands are sent with POST");
  return std::nullopt;
}

void IpcEndpoint::handle(IpcRequest request, IpcReply reply) {
  if (auto refused = screen(request)) {
    reply(std::move(*refused));
    return;
  }
  std::string_view path = request.path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.starts_with(kShellPathPrefix)) {
    reply(shell_operation(path.substr(kShellPathPrefix.size()), request.body));
    return;
  }

  std::string name = percent_decode(path);
  // A text write's arguments come percent-encoded in their header (headers carry ASCII only).
  if (auto args = request.headers.find(std::string(kArgumentsHeader)); args != request.headers.end()) {
    args->second = percent_decode(args->second);
  }
  const auto encoding = request.headers.find(std::string(kBodyEncodingHeader));
  if (encoding == request.headers.end()) {
    route(std::move(name), std::move(request), std::move(reply));
    return;
  }
  if (name != kRawBodyCommand || encoding->second != "gzip") {
    reply(from_response(CommandRouter::refusal(400, "Unsupported request body encoding")));
    return;
  }
  request.headers.erase(encoding);
  // Decompressing hundreds of megabytes takes a while: never on the platform's main thread.
  std::lock_guard lock(inflate_mutex_);
  inflate_queue_.push_back(
      [this, name = std::move(name), request = std::move(request), reply = std::move(reply)]() mutable {
        decode_then_route(std::move(name), std::move(request), std::move(reply));
      });
  if (!inflater_.joinable()) {
    inflater_ = std::jthread([this](const std::stop_token& stop) { inflate_bodies(stop); });
  }
  inflate_ready_.notify_one();
}

void IpcEndpoint::route(std::string name, IpcRequest request, IpcReply reply, bool learn_written) {
  // Compressed on the command's worker thread, before the answer reaches the main thread.
  // Held by the answer: a command may answer after the endpoint is gone.
  std::shared_ptr<AnswerCopies> copies = name == kCopiedCommand ? copies_ : nullptr;
  // Every answer but a file's whole bytes (whose copies keep the large pieces)
  // is compressed in small pieces on several threads: a batch of notes' texts,
  // about a megabyte and several asked at once while an opening waits, above all.
  const std::size_t piece_bytes = name == kCopiedCommand ? kAnswerPieceBytes : kBatchAnswerPieceBytes;
  std::optional<std::string> parts_id;
  if (const auto header = request.headers.find(std::string(kAcceptPartsHeader)); header != request.headers.end()) {
    parts_id = part_id(header->second);
  }
  const bool gzip_accepted = accepts_gzip(request.headers);
  // A file seen before in the same state, holding the plain bytes of a copy,
  // is not read: the copy found for it is sent.
  // Going in parts, the copy is read, checked and encoded part by part, side by side.
  struct KnownCopy {
    std::optional<std::string> whole;
    std::optional<AnswerCopies::Parts> parts;
  };
  auto known_copy = std::make_shared<KnownCopy>();
  std::function<bool(const FileIdentity&)> known_file;
  if (copies && gzip_accepted) {
    known_file = [copies, known_copy, parted = parts_id.has_value()](const FileIdentity& identity) {
      if (parted) {
        known_copy->parts = copies->find_known_parts(identity, kAnswerPartBytes, kPartedFromBytes,
                                                     [](std::string_view part) { return base64(part); });
        if (known_copy->parts) return true;
      }
      known_copy->whole = copies->find_known(identity);
      return known_copy->whole.has_value();
    };
  }
  std::shared_ptr<AnswerCopies> learner = learn_written ? copies_ : nullptr;
  auto answer = [reply, gzip_accepted, parts_id = std::move(parts_id), copies, piece_bytes, known_copy,
                 learner](CommandResponse response) {
    std::optional<FileSeen> seen = std::move(response.file);
    if (learner && response.status == kStatusOk && seen) learner->learn(*seen);
    IpcAnswer sent;
    if (response.status == kStatusOk && seen && seen->known) {
      if (!known_copy->whole && !known_copy->parts) {
        reply(plain(500, "The file's bytes were lost on their way to the page"));
        return;
      }
      sent = from_response(std::move(response));
      sent.headers.emplace_back(kAnswerEncodingHeader, kGzipEncoding);
      if (known_copy->parts) {
        sent.parts = std::move(known_copy->parts->encoded);
        sent.parts_id = *parts_id;
        add_parts_header(sent, sent.parts.size(), known_copy->parts->size);
      } else {
        sent.body = std::move(*known_copy->whole);
        sent = parted(std::move(sent), parts_id);
      }
      *known_copy = {};
    } else {
      sent =
          parted(encoded(from_response(std::move(response)), gzip_accepted, copies.get(), piece_bytes, seen), parts_id);
    }
    expose_headers(sent);
    reply(std::move(sent));
  };
  if (router_.route_command(name, std::move(request.body), std::move(request.headers), answer, std::move(known_file))) {
    return;
  }
  if (name.size() > kMaxEchoedNameBytes) name = name.substr(0, kMaxEchoedNameBytes) + "...";
  reply(from_response(CommandRouter::not_found(name)));
}

void IpcEndpoint::decode_then_route(std::string name, IpcRequest request, IpcReply reply) {
  auto inflated = gunzip_body(request.body, write_limit_);
  if (!inflated && inflated.error() == BodyDecodeError::too_large) {
    reply(over_write_limit(request, write_limit_));
    return;
  }
  if (!inflated) {
    reply(plain(400, "The request body could not be read: its compressed bytes are damaged"));
    return;
  }
  request.body = std::move(*inflated);
  // A large file written compressed (a vault's index cache) is read back
  // whole at the next opening: its copy is made now, in the background.
  const bool copied = copies_ && request.body.size() >= kCopyFromBytes;
  if (copied) copies_->make(request.body);
  // Once written, the file is remembered for the copy.
  route(std::move(name), std::move(request), std::move(reply), copied);
}

void IpcEndpoint::inflate_bodies(const std::stop_token& stop) {
  std::unique_lock lock(inflate_mutex_);
  while (true) {
    // Bodies still queued when the endpoint goes are decompressed and routed all the same.
    inflate_ready_.wait(lock, stop, [this] { return !inflate_queue_.empty(); });
    if (inflate_queue_.empty()) return;
    auto job = std::move(inflate_queue_.front());
    inflate_queue_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

IpcAnswer IpcEndpoint::shell_operation(std::string_view path, std::string_view body) const {
  const auto slash = path.find('/');
  const auto plugin = path.substr(0, slash);
  const auto operation = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  const std::string qualified = std::string(plugin) + "." + std::string(operation);
  const ShellOperationEntry* row = operations_.find(plugin, operation);
  if (row == nullptr) return plain(403, qualified + " not allowed");
  auto args = decode_arguments(qualified, body);
  if (!args) return plain(400, args.error().record.get<std::string>());
  auto result = row->handler(*args);
  if (!result) return plain(result.error().status, std::move(result.error().message));
  return IpcAnswer{200, "application/json", result->dump(), {allow_app_origin()}};
}

}  // namespace corvane
