/*
 * Translates page commands into calls on the sync service and the results back into JSON. A
 * typical handler reads its arguments, looks up the open vault where it needs one, and hands the
 * service call to run_blocking; reading a vault's status and cancelling a sign-in call the service
 * directly. The handlers hold the service, the vaults and the opener by shared_ptr, so these live
 * as long as the registered commands. The lambdas given to run_blocking capture the handler's
 * locals by reference, which relies on the work being finished when run_blocking returns.
 */
#include "sync/commands.hpp"

#include "base/try.hpp"
#include "base/unicode_text.hpp"
#include "commands/args.hpp"
#include "commands/folder_picker.hpp"
#include "commands/vault_open_commands.hpp"
#include "config/vault_id.hpp"
#include "sync/ids.hpp"

namespace corvane::sync {

namespace {

constexpr std::string_view kDefaultVaultName = "Vault";

CommandResult refuse(const SyncError& error) { return std::unexpected(CommandFailure{to_json(error)}); }

CommandResult reply(Json value) { return CommandReply::of_json(std::move(value)); }

// Chooses the JSON form at compile time from the service's result type: void becomes null, a vault
// list an array, a number or bool stays a bare value, and anything else needs a to_json overload.
// The void test must come first, because the other branches dereference the result.
template <typename T>
CommandResult reply_or_refuse(const std::expected<T, SyncError>& result) {
  if (!result) return refuse(result.error());
  if constexpr (std::is_same_v<T, void>) {
    return reply(nullptr);
  } else if constexpr (std::is_same_v<T, std::vector<RemoteVaultInfo>>) {
    // Made an array up front, so an empty list is sent as [] and not as null.
    Json list = Json::array();
    for (const auto& info : *result) list.push_back(to_json(info));
    return reply(std::move(list));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return reply(*result);
  } else {
    return reply(to_json(*result));
  }
}

// The open vault's folder name as text (bytes that are not UTF-8 become U+FFFD).
std::string folder_name(const std::filesystem::path& root) {
  const std::string name = root.filename().string();
  // A path that ends in a slash, or the root itself, has no last component: "/home/a/Notes/" gives
  // an empty name and so the default.
  if (name.empty()) return std::string(kDefaultVaultName);
  return to_valid_utf8(name);
}

// Shows the folder dialog off this task's thread and waits for it.
std::expected<std::optional<std::filesystem::path>, SyncError> pick_folder(CommandContext& context,
                                                                           std::string_view title) {
  const std::shared_ptr<FolderPicker> picker = installed_folder_picker();
  if (picker == nullptr) return std::unexpected(local_error("Folder dialog failed: no folder dialog is available"));
  // Starts as "no folder chosen" and is overwritten through the reference capture. The path
  // travels this way because a CommandResult carries only a JSON reply or a failure; the result of
  // run_blocking tells just whether the task ran.
  std::expected<std::optional<std::filesystem::path>, FolderPickError> choice = std::nullopt;
  auto ran = context.run_blocking([&]() -> CommandResult {
    choice = picker->pick_folder(title);
    return reply(nullptr);
  });
  if (!ran) {
    // Only an object can be asked for a "message" field; any other record is passed on as its JSON
    // text.
    const Json& record = ran.error().record;
    return std::unexpected(local_error(record.is_object() ? record.value("message", "") : record.dump()));
  }
  if (!choice) {
    const bool not_local = choice.error().kind == FolderPickError::Kind::not_local;
    return std::unexpected(
        local_error((not_local ? "Unsupported folder location: " : "Folder dialog failed: ") + choice.error().reason));
  }
  return *choice;
}

// Runs the checks that need no user input first, then the dialog, and only then creates anything,
// so a refusal up to that point leaves the disk untouched. The last steps feed each other: the
// created folder is what gets opened, and opening it yields the root id that the service joins to
// the synced vault.
CommandResult join_vault(SyncService& service, AppState& vaults, CommandContext& context,
                         const CommandRequest& request) {
  auto sync_vault_id = TRY(required_arg<std::string>(request, "syncVaultId"));
  auto name = TRY(required_arg<std::string>(request, "name"));

  // The path rules, then one segment not starting with a dot: before any dialog.
  if (auto checked = check_vault_name(name); !checked) return refuse(from_vault_error(checked.error()));
  if (!is_valid_vault_id(sync_vault_id)) {
    return refuse(SyncError(SyncErrorCode::remote, std::string(kUnknownSyncedVaultText)));
  }
  // Asked before the dialog, so a signed-out user is not made to choose a folder for nothing.
  if (!service.account_status().signed_in) {
    return refuse(SyncError(SyncErrorCode::not_signed_in, std::string(kNotSignedInText)));
  }
  auto chosen = pick_folder(context, kJoinVaultTitle);
  if (!chosen) return refuse(chosen.error());
  // Closing the dialog without a choice is no error: the page gets null instead of a vault.
  if (!*chosen) return reply(nullptr);

  // The chosen folder is the parent: picking "/home/a" with the name "Notes" creates
  // "/home/a/Notes".
  auto created = create_vault_folder(**chosen / name, name);
  if (!created) return refuse(from_vault_error(created.error()));
  auto opened = open_vault_and_scope(vaults, *created);
  if (!opened) return refuse(from_vault_error(opened.error()));
  if (auto joined = service.join_vault(opened->root_id, sync_vault_id, name); !joined) return refuse(joined.error());
  return reply(to_json(*opened));
}

}  // namespace

void register_sync_commands(CommandRouter& router, std::shared_ptr<SyncService> service,
                            std::shared_ptr<AppState> vaults, std::shared_ptr<LinkOpener> opener) {
  router.add("sync_account_status", ErrorFamily::sync, [service](CommandContext& context, const CommandRequest&) {
    return context.run_blocking([&]() -> CommandResult { return reply(to_json(service->account_status())); });
  });

  router.add("sync_sign_in", ErrorFamily::sync, [service, opener](CommandContext& context, const CommandRequest&) {
    // The listener is bound before the sign-in starts, so the redirect has a port to arrive on; if
    // binding fails, the service is not called.
    auto listener = bind_loopback();
    if (!listener) return refuse(local_error(std::string(kStartSignInPrefix) + listener.error()));
    auto browser = std::make_shared<LoopbackBrowser>(opener, std::move(*listener), service->shared_clock());
    return context.run_blocking([&]() -> CommandResult { return reply_or_refuse(service->sign_in(*browser)); });
  });

  // Calls the service directly, since a sync_sign_in may still be waiting inside its own blocking
  // call. The reply is null whether or not a sign-in was under way.
  router.add("sync_sign_in_cancel", ErrorFamily::sync, [service](CommandContext&, const CommandRequest&) {
    service->cancel_sign_in();
    return reply(nullptr);
  });

  router.add("sync_sign_out", ErrorFamily::sync, [service](CommandContext& context, const CommandRequest&) {
    return context.run_blocking([&]() -> CommandResult { return reply_or_refuse(service->sign_out()); });
  });

  router.add("sync_vault_status", ErrorFamily::sync, [service](CommandContext&, const CommandRequest& request) {
    auto root_id = required_arg<std::string>(request, "rootId");
    // This lambda declares no return type, so its returns must agree on one; the explicit
    // CommandResult makes this one match reply().
    if (!root_id) return CommandResult(std::unexpected(root_id.error()));
    return reply(to_json(service->vault_status(*root_id)));
  });

  router.add("sync_vault_enable", ErrorFamily::sync,
             [service, vaults](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto root_id = TRY(required_arg<std::string>(request, "rootId"));
               auto scope_value = TRY(optional_arg<Json>(request, "scope"));
               std::optional<ScopeOptions> scope;
               if (scope_value) {
                 // The argument goes through text because scope_from_json takes a JsonValue, not
                 // the request's Json. A scope that does not parse is refused as a bad argument;
                 // one left out reaches the service as nullopt.
                 auto parsed = scope_from_json(JsonValue::parse((scope_value)->dump()));
                 if (!parsed) return std::unexpected(argument_error(request.name, "scope", parsed.error()));
                 scope = *parsed;
               }
               auto vault = lookup_open_vault(*vaults, root_id);
               if (!vault) return refuse(from_vault_error(vault.error()));
               const std::string name = folder_name((*vault)->root);
               return context.run_blocking(
                   [&]() -> CommandResult { return reply_or_refuse(service->enable_vault(root_id, name, scope)); });
             });

  // Unlike enabling, this handler does not look the vault up among the open ones; the root id goes
  // straight to the service.
  router.add("sync_vault_disable", ErrorFamily::sync,
             [service](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto root_id = TRY(required_arg<std::string>(request, "rootId"));
               auto delete_remote = TRY(required_arg<bool>(request, "deleteRemote"));
               return context.run_blocking(
                   [&]() -> CommandResult { return reply_or_refuse(service->disable_vault(root_id, delete_remote)); });
             });

  // The vault must be open, as the run works on the root folder of its handle. The progress
  // callback owns copies of the event sink and the root id, so it does not depend on this
  // handler's locals; step 3 of 10 goes out as done 3, total 10.
  router.add("sync_now", ErrorFamily::sync,
             [service, vaults](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto root_id = TRY(required_arg<std::string>(request, "rootId"));
               auto vault = lookup_open_vault(*vaults, root_id);
               if (!vault) return refuse(from_vault_error(vault.error()));
               // Delivery failures are dropped: progress never holds a run up.
               SyncProgressCallback progress = [sink = context.event_sink(), id = root_id](
                                                   std::string_view phase, std::uint64_t done, std::uint64_t total) {
                 (void)sink(kSyncProgressEvent,
                            Json{{"rootId", id}, {"phase", std::string(phase)}, {"done", done}, {"total", total}});
               };
               const OpenVaultHandle open = *vault;
               return context.run_blocking([&]() -> CommandResult {
                 return reply_or_refuse(service->sync_vault(root_id, open->root, progress));
               });
             });

  router.add("sync_remote_vaults", ErrorFamily::sync, [service](CommandContext& context, const CommandRequest&) {
    return context.run_blocking([&]() -> CommandResult { return reply_or_refuse(service->remote_vaults()); });
  });

  router.add("sync_join_vault", ErrorFamily::sync,
             [service, vaults](CommandContext& context, const CommandRequest& request) {
               return join_vault(*service, *vaults, context, request);
             });

  router.add("sync_delete_everything", ErrorFamily::sync, [service](CommandContext& context, const CommandRequest&) {
    return context.run_blocking([&]() -> CommandResult { return reply_or_refuse(service->delete_everything()); });
  });
}

}  // namespace corvane::sync
