/*
 * Decodes the arguments of the vault file commands, runs their work on an open vault and turns the
 * outcome into a reply. A typical body decodes its arguments first and answers a bad one at once,
 * then hands a closure to on_open_vault, which looks the vault up by its id and runs the closure
 * through run_blocking. The closures call the file operations with the vault's root and pass
 * failures through refused. Commands on one vault share two pieces of its state: recent_writes,
 * which file writes add to and the watcher is given, and the watcher slot, which is touched only
 * under watcher_mutex. The last function also registers the open and config commands and installs
 * the media resolver.
 */
#include "commands/vault_commands.hpp"

#include <cstdio>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "commands/args.hpp"
#include "commands/config_commands.hpp"
#include "commands/router.hpp"
#include "commands/vault_open_commands.hpp"
#include "commands/vault_reply.hpp"
#include "vault/file_ops.hpp"
#include "vault/packed_listing.hpp"
#include "vault/watcher.hpp"
#include "vault/write_request.hpp"

namespace corvane {

namespace {

// Decodes the optional `expect` argument of vault_write_text: absent or null
// writes unconditionally; a malformed value is the bridge's argument error.
std::expected<Expect, CommandFailure> expect_arg(const CommandRequest& request) {
  // Asked for as Json rather than a concrete type, so a value of another kind still reaches the
  // checks below and gets their wording.
  auto value = TRY(optional_arg<Json>(request, "expect"));
  if (!value) return Expect::any();
  const Json& expect = *value;
  auto invalid = [&](std::string_view problem) {
    return std::unexpected(argument_error(request.name, "expect", problem));
  };
  // The accepted shape is an object tagged by `kind`: {"kind":"mtime","ms":1500} gives
  // Expect::mtime(1500.0), and {"kind":"absent"} gives Expect::absent().
  if (!expect.is_object()) return invalid("invalid type: expected internally tagged enum Expect");
  const auto kind = expect.find("kind");
  if (kind == expect.end()) return invalid("missing field `kind`");
  // Checked before the get below, which throws on a value that is not a string.
  if (!kind->is_string()) return invalid("invalid type: expected variant identifier");
  const auto name = kind->get<std::string>();
  // Only `mtime` reads a further field; for `any` and `absent` other members of the object are
  // ignored.
  if (name == "any") return Expect::any();
  if (name == "absent") return Expect::absent();
  if (name != "mtime") return invalid("unknown variant `" + name + "`, expected one of `any`, `absent`, `mtime`");
  const auto ms = expect.find("ms");
  if (ms == expect.end()) return invalid("missing field `ms`");
  // Whole and fractional numbers both pass and are read as a double, which holds whole
  // milliseconds exactly up to 2^53.
  if (!ms->is_number()) return invalid("invalid type: expected struct variant Expect::Mtime");
  return Expect::mtime(ms->get<double>());
}

// The text of vault_write_text: the `content` argument, or the request body
// itself when the other arguments came in their header. The body is only
// viewed, not copied: the request outlives the command's work, which
// run_blocking waits for.
struct TextContent {
  std::string argument;
  // Set means the text is the request body, even an empty one; unset means `argument` holds it. An
  // optional is needed because an empty view alone could not tell the two apart.
  std::optional<std::string_view> body;
  // The view points into this object or into the request, so take it only where the object has
  // come to rest. Moving a TextContent can invalidate a view of `argument`, as a short string
  // keeps its characters inside itself.
  std::string_view text() const { return body ? *body : std::string_view(argument); }
};

// The presence of the arguments header alone decides where the text comes from. Without it
// `content` is a required argument; with it the body is the text, whatever its length.
std::expected<TextContent, CommandFailure> text_content(const CommandRequest& request) {
  if (!request.headers.contains(std::string(kArgumentsHeader))) {
    auto content = TRY(required_arg<std::string>(request, "content"));
    return TextContent{std::move(content), std::nullopt};
  }
  // Two texts for one write are refused instead of one being preferred silently.
  if (request.args.contains("content")) {
    return std::unexpected(
        argument_error(request.name, "content", "given both as an argument and as the request body"));
  }
  // A raw body does not go through the JSON parser, which would have refused broken UTF-8, so the
  // encoding is checked here before anything is written.
  if (!is_valid_utf8(request.body)) {
    return std::unexpected(argument_error(request.name, "content", "the request body is not valid UTF-8 text"));
  }
  // An empty body still sets the optional, so the command goes on with an empty text rather than
  // reporting a missing one.
  return TextContent{{}, std::string_view(request.body)};
}

// Accepts tab and the bytes 0x20 to 0x7E. An empty text passes, so callers that need a value must
// check for that themselves.
bool is_visible_ascii(std::string_view text) {
  for (const char c : text) {
    // With the cast, a byte such as 0xC3 compares as 195 whether or not char is signed on the
    // platform.
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

// Gives a pointer into the request's own headers, or null when the header is absent; it must not
// be kept longer than the request.
const std::string* header(const CommandRequest& request, const char* name) {
  const auto found = request.headers.find(name);
  return found == request.headers.end() ? nullptr : &found->second;
}

// A file's whole bytes. A caller that knows the file's bytes in the state it
// is in (`known`) is answered without them; otherwise the answer names the
// file's identity when it stayed the same from before the read to after it.
CommandResult read_whole_file(OpenVault& vault, const std::string& path,
                              const std::function<bool(const FileIdentity&)>& known) {
  // Taken before the file is looked at, so the recorded time is not later than the state it
  // describes.
  const auto seen_at = wall_clock_ns();
  const auto before = file_identity(vault.root, path);
  // `known` may be an empty function, and calling one throws, so it is tested first. A file above
  // the size limit goes on to the limited read even if the caller knows it, so the limit is
  // applied in one place.
  if (before && known && before->size <= kMaxVaultFileBytes && known(*before)) {
    auto reply = CommandReply::of_bytes({});
    // The final true tells this reply apart from that of a file which really is empty: here no
    // bytes means the caller's own copy still holds. Both other places that fill a FileSeen pass
    // false.
    reply.file = FileSeen{{}, *before, seen_at, true};
    return reply;
  }
  auto bytes = read_file_limited(vault.root, path, kMaxVaultFileBytes);
  if (!bytes) return refused(bytes.error());
  auto reply = CommandReply::of_bytes(std::move(*bytes));
  // The identity is given only if it brackets the read. If a file of 100 bytes grows to 120 before
  // it is read, the sizes differ; if it is replaced at the same size, the second lookup can still
  // show another identity. A file that has vanished compares unequal too. In these cases the bytes
  // are answered without an identity, so nobody files them under the wrong state.
  if (before && before->size == reply.bytes.size() && file_identity(vault.root, path) == before) {
    reply.file = FileSeen{{}, *before, seen_at, false};
  }
  return reply;
}

// Owns all its parts, unlike TextContent, so it can be moved into the job without referring back
// to the request.
struct BinaryWrite {
  std::string root_id;
  std::string path;
  Expect expect;
  std::string bytes;
};

// The headers and body of vault_write_bytes, checked before any vault is touched.
std::expected<BinaryWrite, VaultError> decode_binary_write(const CommandRequest& request) {
  // Failures here are vault errors with the invalid_path code, not argument errors, because this
  // command's inputs are headers rather than named arguments.
  auto invalid = [](const char* message) { return std::unexpected(VaultError(VaultErrorCode::invalid_path, message)); };
  BinaryWrite write;
  const std::string* root = header(request, "x-corvane-root");
  if (root == nullptr || !is_visible_ascii(*root)) return invalid("Missing vault id");
  write.root_id = *root;

  const std::string* path = header(request, "x-corvane-path");
  // The header carries the path in an encoded form. The visible-ASCII rule applies to that form,
  // and decode_path_header then yields the real path; failing either step gives the same message.
  if (path == nullptr || !is_visible_ascii(*path)) return invalid("Missing or malformed path header");
  auto decoded = decode_path_header(*path);
  if (!decoded) return invalid("Missing or malformed path header");
  write.path = std::move(*decoded);

  const std::string* expect = header(request, "x-corvane-expect");
  if (expect != nullptr && is_visible_ascii(*expect)) {
    auto parsed = TRY(parse_expect_header(std::string_view(*expect)));
    write.expect = parsed;
  }

  const std::string* type = header(request, "content-type");
  // A prefix test, so "application/json; charset=utf-8" counts as JSON as well. Without a content
  // type the body is taken as raw bytes.
  const bool json_body = type != nullptr && type->starts_with("application/json");
  if (!json_body) {
    write.bytes = request.body;
    return write;
  }
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // line turns into a normal refusal.
  const Json body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded()) return invalid("Expected a binary body");
  auto bytes = body_as_bytes(body);
  if (!bytes) return invalid("Expected a binary body");
  write.bytes = std::move(*bytes);
  return write;
}

// The common road of a file command: find the open vault, then run `work` on
// the blocking pool with the vault held, so closing it meanwhile does not cut
// the command short.
template <typename Work>
CommandResult on_open_vault(AppState& state, CommandContext& context, std::string_view root_id, Work work) {
  // The lookup happens before any job is queued, so an unknown id is answered without using a pool
  // thread.
  auto vault = lookup_open_vault(state, root_id);
  if (!vault) return refused(vault.error());
  // The closure is not mutable, so `work` is called as const: it may change the vault but can only
  // read its own captures, not move out of them.
  return context.run_blocking(
      [vault = std::move(*vault), work = std::move(work)]() -> CommandResult { return work(*vault); });
}

// Decodes the arguments named in `keys` (strings) into `values`, in order.
template <std::size_t N>
std::expected<std::array<std::string, N>, CommandFailure> string_args(const CommandRequest& request,
                                                                      const std::array<std::string_view, N>& keys) {
  std::array<std::string, N> values;
  for (std::size_t i = 0; i < N; ++i) {
    // Stops at the first key that fails, so the order of `keys` decides which error is reported:
    // for {"rootId", "path"} with both missing, it is the one for rootId.
    auto value = TRY(required_arg<std::string>(request, keys[i]));
    values[i] = std::move(value);
  }
  return values;
}

CommandResult entry_reply(std::expected<FileEntry, VaultError> written, const OpenVault& vault) {
  if (!written) return refused(written.error());
  // Noted under the path and time of the resulting entry, not those of the request, and before the
  // reply is made. The watcher is started with this same record, so a write that skips this step
  // would be missing from it.
  remember_own_write(vault.recent_writes, written->path, written->mtime_ms);
  return CommandReply::of_json(to_json(*written));
}

// For operations with nothing to report: success answers JSON null, failure the error record.
CommandResult null_reply(std::expected<void, VaultError> outcome) {
  if (!outcome) return refused(outcome.error());
  return CommandReply::of_json(nullptr);
}

// The texts of many files in one request (`paths` in place of `path`): an
// opening reads thousands of small notes, and one request per note costs more
// than the reading. Each entry answers as a single read would, {"text": ...}
// or {"error": record}; once the texts answered reach kBatchReadTextBudget the
// rest answer null, and the page reads those one by one. With `packed` the
// answer is binary (see kPackedHeadLengthBytes): the texts go as their bytes,
// with nothing to escape here or to unescape in the page.
CommandResult read_texts(AppState& state, CommandContext& context, const CommandRequest& request) {
  auto root_id = TRY(required_arg<std::string>(request, "rootId"));
  auto packed = TRY(optional_arg<bool>(request, "packed"));
  // at() throws when the key is missing, so this function may be called only once `paths` is known
  // to be present, as vault_read_text checks.
  const Json& list = request.args.at("paths");
  auto invalid = [&](std::string_view problem) {
    return std::unexpected(argument_error(request.name, "paths", problem));
  };
  if (!list.is_array()) return invalid("invalid type: " + std::string(json_kind(list)) + ", expected a sequence");
  // Checked before the paths are copied, so an oversized list costs no further allocation.
  if (list.size() > kMaxBatchReadPaths) {
    return invalid("more than " + std::to_string(kMaxBatchReadPaths) + " paths in one request");
  }
  std::vector<std::string> paths;
  paths.reserve(list.size());
  for (const auto& path : list) {
    // One entry that is not a string refuses the whole request, whereas a file that cannot be read
    // spoils only its own slot.
    if (!path.is_string()) return invalid("invalid type: " + std::string(json_kind(path)) + ", expected a string");
    paths.push_back(path.get<std::string>());
  }
  return on_open_vault(state, context, root_id,
                       [paths = std::move(paths), packed = packed.value_or(false)](OpenVault& vault) -> CommandResult {
                         Json answers = Json::array();
                         std::string texts;
                         std::size_t answered = 0;
                         for (const auto& path : paths) {
                           // Tested before each read, so the text that crosses the budget is still
                           // answered whole. With a budget of 100 and texts of 60, 70 and 10
                           // bytes, the first two are sent (130) and the third is null. Every path
                           // adds exactly one answer, which keeps answers and paths in step;
                           // errors do not count towards the budget.
                           if (answered >= kBatchReadTextBudget) {
                             answers.push_back(nullptr);
                             continue;
                           }
                           auto text = read_text_file(vault.root, path);
                           if (!text) {
                             answers.push_back(Json{{"error", to_json(text.error())}});
                             continue;
                           }
                           // Counted before the text is moved into the answer below, after which
                           // its size could no longer be relied on.
                           answered += text->size();
                           if (packed) {
                             // The head holds only the byte length, and the texts follow one
                             // another without separators. A head of [5,null,3] means bytes 0 to 4
                             // are the first text and bytes 5 to 7 the third, so lengths and texts
                             // must be appended in the same order.
                             answers.push_back(text->size());
                             texts += *text;
                           } else {
                             answers.push_back(Json{{"text", std::move(*text)}});
                           }
                         }
                         if (!packed) return CommandReply::of_json(std::move(answers));
                         const std::string head = answers.dump();
                         std::string body;
                         body.reserve(kPackedHeadLengthBytes + head.size() + texts.size());
                         // The length of the head comes first, lowest byte first: 300 is 0x012C
                         // and is sent as 0x2C, 0x01, then zeros for the remaining bytes. The
                         // reader needs it to know where the JSON ends and the texts begin.
                         for (std::size_t byte = 0; byte < kPackedHeadLengthBytes; ++byte) {
                           body += static_cast<char>((head.size() >> (8 * byte)) & 0xff);
                         }
                         body += head;
                         body += texts;
                         return CommandReply::of_bytes(std::move(body));
                       });
}

}  // namespace

// Each body captures its own copy of the shared pointer, so the state lives at least as long as
// the router keeps the bodies. Call this once per router, as a name registered twice throws.
void register_vault_file_commands(CommandRouter& router, std::shared_ptr<AppState> state) {
  router.add("vault_list", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               // The job below captures copies of the decoded strings it needs; root_id is left
               // out because the lookup uses it before the job starts.
               auto args = TRY(string_args<2>(request, {"rootId", "dir"}));
               auto recursive = TRY(optional_arg<bool>(request, "recursive"));
               // With `packed` the entries come in the compact form, as bytes.
               auto packed = TRY(optional_arg<bool>(request, "packed"));
               const auto& [root_id, dir] = args;
               return on_open_vault(*state, context, root_id,
                                    [dir, recursive = recursive.value_or(false),
                                     packed = packed.value_or(false)](OpenVault& vault) -> CommandResult {
                                      auto entries = list_dir(vault.root, dir, recursive);
                                      if (!entries) return refused(entries.error());
                                      // Answered before any JSON is built, so a long packed
                                      // listing does not pay for one Json object per entry.
                                      if (packed) return CommandReply::of_bytes(packed_listing(*entries));
                                      Json list = Json::array();
                                      for (const auto& entry : *entries) list.push_back(to_json(entry));
                                      return CommandReply::of_json(std::move(list));
                                    });
             });

  router.add("vault_stat", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto args = TRY(string_args<2>(request, {"rootId", "path"}));
               const auto& [root_id, path] = args;
               return on_open_vault(*state, context, root_id, [path](OpenVault& vault) {
                 // There are three outcomes: an error is refused, a found entry is answered as
                 // JSON, and success without an entry answers null.
                 return reply_with(stat_entry(vault.root, path), [](const std::optional<FileEntry>& entry) {
                   return entry ? to_json(*entry) : Json(nullptr);
                 });
               });
             });

  router.add("vault_read_text", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               // The presence of `paths` selects the batch form, and a `path` sent along with it
               // is then ignored.
               if (request.args.contains("paths")) return read_texts(*state, context, request);
               auto args = TRY(string_args<2>(request, {"rootId", "path"}));
               const auto& [root_id, path] = args;
               return on_open_vault(*state, context, root_id, [path](OpenVault& vault) -> CommandResult {
                 auto text = read_text_file(vault.root, path);
                 if (!text) return refused(text.error());
                 return CommandReply::of_text(std::move(*text));
               });
             });

  router.add("vault_read_bytes", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto args = TRY(string_args<2>(request, {"rootId", "path"}));
               const auto& [root_id, path] = args;
               // The request is captured by reference, which holds only because run_blocking waits
               // for the job to end.
               return on_open_vault(*state, context, root_id, [path, &request](OpenVault& vault) -> CommandResult {
                 return read_whole_file(vault, path, request.known_file);
               });
             });

  router.add("vault_write_text", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto args = TRY(string_args<2>(request, {"rootId", "path"}));
               auto content = TRY(text_content(request));
               auto expect = TRY(expect_arg(request));
               auto& [root_id, path] = args;
               return on_open_vault(*state, context, root_id,
                                    [path, content = std::move(content), expect](OpenVault& vault) {
                                      // text() is called here, inside the job, because `content`
                                      // has been moved into the closure by now and a view taken
                                      // earlier could point at the old object.
                                      return entry_reply(write_file(vault.root, path, content.text(), expect), vault);
                                    });
             });

  router.add("vault_write_bytes", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto write = decode_binary_write(request);
               if (!write) return refused(write.error());
               // A copy is needed: `write` is moved into the closure in the same call that passes
               // the id as a view, and a view of write->root_id could then look into a moved-from
               // string.
               const std::string root_id = write->root_id;
               return on_open_vault(*state, context, root_id, [write = std::move(*write)](OpenVault& vault) {
                 // Read before the write, so the time recorded with the identity is not later than
                 // the write itself.
                 const auto seen_at = wall_clock_ns();
                 auto reply = entry_reply(write_file(vault.root, write.path, write.bytes, write.expect), vault);
                 // The file as written, for a caller that keeps its bytes: taken
                 // now, it may already be another's change (the caller reads it again).
                 if (reply) {
                   std::filesystem::path resolved;
                   // If the identity cannot be obtained the write still counts as done, and the
                   // reply simply goes without `file`. The call also fills in the resolved path,
                   // which the read command leaves empty.
                   if (auto written = file_identity(vault.root, write.path, &resolved)) {
                     reply->file = FileSeen{std::move(resolved), *written, seen_at, false};
                   }
                 }
                 return reply;
               });
             });

  router.add("vault_mkdir", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto args = TRY(string_args<2>(request, {"rootId", "path"}));
               const auto& [root_id, path] = args;
               return on_open_vault(*state, context, root_id,
                                    [path](OpenVault& vault) { return null_reply(make_dir(vault.root, path)); });
             });

  router.add("vault_rename", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto args = TRY(string_args<3>(request, {"rootId", "from", "to"}));
               const auto& [root_id, from, to] = args;
               return on_open_vault(*state, context, root_id, [from, to](OpenVault& vault) {
                 return null_reply(rename_entry(vault.root, from, to));
               });
             });

  router.add("vault_remove", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto args = TRY(string_args<2>(request, {"rootId", "path"}));
               // Absent means false, so a recursive delete happens only when the caller asks for
               // it outright.
               auto recursive = TRY(optional_arg<bool>(request, "recursive"));
               const auto& [root_id, path] = args;
               return on_open_vault(*state, context, root_id,
                                    [path, recursive = recursive.value_or(false)](OpenVault& vault) {
                                      return null_reply(delete_permanently(vault.root, path, recursive));
                                    });
             });

  router.add("vault_watch_start", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto root_id = TRY(required_arg<std::string>(request, "rootId"));
               // The sink is copied into the sender because the watcher goes on sending events
               // after this command, and its context, have ended.
               EventSink sink = context.event_sink();
               EventSender send = [sink](std::string_view event,
                                         const Json& payload) -> std::expected<void, std::string> {
                 // An empty sink and a sink that answers false are reported alike, as an error the
                 // watcher can see.
                 if (sink && sink(event, payload)) return {};
                 return std::unexpected(std::string("the page could not be reached"));
               };
               return on_open_vault(*state, context, root_id, [id = root_id, send](OpenVault& vault) -> CommandResult {
                 // The slot stays locked through the whole start, so two starts
                 // never make two watchers.
                 std::lock_guard lock(vault.watcher_mutex);
                 // Starting a vault that is already watched succeeds and changes nothing: the
                 // first watcher stays, with the sender it was given.
                 if (vault.watcher) return CommandReply::of_json(nullptr);
                 auto watcher = start_vault_watcher(id, vault.root, vault.recent_writes, send);
                 // On failure the slot stays empty, so a later start can try again.
                 if (!watcher) return refused(watcher.error());
                 vault.watcher = std::move(*watcher);
                 return CommandReply::of_json(nullptr);
               });
             });

  router.add("vault_watch_stop", ErrorFamily::vault,
             [state](CommandContext&, const CommandRequest& request) -> CommandResult {
               auto root_id = TRY(required_arg<std::string>(request, "rootId"));
               auto vault = lookup_open_vault(*state, root_id);
               if (!vault) return refused(vault.error());
               // Declared outside the locked block so that the watcher outlives the lock.
               // Destroying it inside would make a start on the same vault wait for the whole
               // shutdown.
               std::unique_ptr<VaultWatcher> stopped;
               {
                 std::lock_guard lock((*vault)->watcher_mutex);
                 // Moving out leaves the slot null, so the next start makes a new watcher. If none
                 // was running, the reset below does nothing and the command still answers null.
                 stopped = std::move((*vault)->watcher);
               }
               stopped.reset();  // after the slot's lock is free
               return CommandReply::of_json(nullptr);
             });
}

// The single entry point for the vault area. The three groups must not share a command name, since
// a second registration of a name throws.
void register_vault_commands(CommandRouter& router, std::shared_ptr<AppState> state) {
  register_vault_open_commands(router, state);
  register_vault_file_commands(router, state);
  register_config_commands(router, state);
#ifdef CORVANE_PLATFORM_FOLDER_PICKER
  set_folder_picker(make_platform_folder_picker());
#endif
  // The resolver holds its own reference to the state and so keeps it alive while installed. A
  // path that media_scope does not resolve gives nullopt; otherwise the answer is the path the
  // scope returned, not the one that was asked for.
  set_media_resolver([state](std::string_view decoded_absolute_path) -> std::optional<std::filesystem::path> {
    auto served = state->media_scope.resolve(decoded_absolute_path);
    if (!served) return std::nullopt;
    return *served;
  });
}

}  // namespace corvane
