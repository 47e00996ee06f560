/*
 * Answers the page's requests to open, create, close, list and forget vaults, turning each vault
 * error into an error record. The page names a known vault directly, or a folder dialog supplies
 * the folder. Both ways end in open_vault_and_scope, which registers the folder first and then
 * opens it to media URLs. Dialogs and folder creation run through run_blocking, and their results
 * come back in locals captured by reference. A dialog the user cancels is answered with null, not
 * with an error.
 */
#include "commands/vault_open_commands.hpp"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include "base/try.hpp"
#include "commands/args.hpp"
#include "commands/vault_reply.hpp"
#include "vault/paths.hpp"

namespace corvane {

namespace {

constexpr std::string_view kVaultNameMessage =
    "A vault name must be a single folder name that does not start with a dot";

// Shows the dialog on the blocking pool and waits for the user's answer.
std::expected<std::optional<std::filesystem::path>, VaultError> pick_folder(CommandContext& context,
                                                                            std::shared_ptr<FolderPicker> picker,
                                                                            std::string_view title) {
  if (picker == nullptr) {
    return std::unexpected(VaultError(VaultErrorCode::io, "Folder dialog failed: no folder dialog is available"));
  }
  // Three outcomes share this value: an error, an empty optional when nothing was chosen, or the
  // chosen path.
  std::expected<std::optional<std::filesystem::path>, FolderPickError> choice = std::nullopt;
  // The body always reports success, because a failure of the dialog itself travels in `choice`. A
  // failed `ran` therefore means that the run as such did not go through. `choice` is captured by
  // reference, so it must not be read before run_blocking has returned.
  auto ran = context.run_blocking([&]() -> CommandResult {
    choice = picker->pick_folder(title);
    return CommandReply::of_json(nullptr);
  });
  if (!ran) {
    const auto& record = ran.error().record;
    // A record without a message is quoted whole as JSON, so the error text keeps its cause.
    const std::string text =
        record.is_object() && record.contains("message") ? record["message"].get<std::string>() : record.dump();
    return std::unexpected(VaultError(VaultErrorCode::io, "Folder dialog failed: " + text));
  }
  if (!choice) {
    // The picker's two sorts of failure share the io code, so only the prefix tells an unsupported
    // location from a broken dialog.
    const bool not_local = choice.error().kind == FolderPickError::Kind::not_local;
    return std::unexpected(
        VaultError(VaultErrorCode::io,
                   (not_local ? "Unsupported folder location: " : "Folder dialog failed: ") + choice.error().reason));
  }
  return *choice;
}

CommandResult root_reply(std::expected<VaultRoot, VaultError> opened) {
  if (!opened) return refused(opened.error());
  return CommandReply::of_json(to_json(*opened));
}

}  // namespace

// Any failing step ends the opening with an error, so a caller gets a root only after both scope
// calls have succeeded.
std::expected<VaultRoot, VaultError> open_vault_and_scope(AppState& state, const std::filesystem::path& folder) {
  auto registered = TRY(register_open_vault(state, folder));
  VaultRoot root = std::move(registered.second);
  registered.first.reset();  // the registry keeps its own reference
  // The scope gets the path that registration answered, not the `folder` argument, so media URLs
  // have to be built from display_path to match.
  const std::filesystem::path display(root.display_path);
  if (auto allowed = state.media_scope.allow_tree(display); !allowed) {
    return std::unexpected(VaultError(VaultErrorCode::io, "Application error: " + allowed.error()));
  }
  // The reserved folder lies inside the tree just allowed. MediaScope lets forbidden trees win, so
  // this entry takes it out again: with /v allowed, /v/a.png can be served but nothing below the
  // reserved folder can.
  if (auto forbidden = state.media_scope.forbid_tree(display / kReservedFolder); !forbidden) {
    return std::unexpected(VaultError(VaultErrorCode::io, "Application error: " + forbidden.error()));
  }
  return root;
}

std::expected<void, VaultError> check_vault_name(std::string_view name) {
  auto segments = TRY(validate_relative_path(name));
  // The count is tested first, so front() is never called on an empty name. "Notes" gives one
  // segment and passes; a name that splits in two, such as "a/b", is refused even where the path
  // rules accept it.
  if (segments.size() != 1 || name.front() == '.') {
    return std::unexpected(VaultError(VaultErrorCode::invalid_path, std::string(kVaultNameMessage), name));
  }
  return {};
}

// Works in two steps, and the error names the one that failed: `name` for the vault folder, the
// reserved folder's name for the inner one. The mode 0777 is narrowed by the process's umask. An
// existing folder of that name fails with EEXIST and is left untouched.
std::expected<std::filesystem::path, VaultError> create_vault_folder(const std::filesystem::path& folder,
                                                                     std::string_view name) {
  // Not recursive: the chosen parent must exist, and the vault folder must not.
  if (::mkdir(folder.c_str(), 0777) != 0) return std::unexpected(describe_io_error(errno, name));
  // The error_code overload reports a failure as a value, so it can be turned into a VaultError
  // instead of leaving as a filesystem exception.
  std::error_code error;
  std::filesystem::create_directories(folder / kReservedFolder, error);
  if (error) return std::unexpected(describe_io_error(error, kReservedFolder));
  return folder;
}

// Each handler that needs the state holds its own shared_ptr to it, so the state lives at least as
// long as the handlers.
void register_vault_open_commands(CommandRouter& router, std::shared_ptr<AppState> state) {
  router.add("vault_open", ErrorFamily::vault,
             [state](CommandContext&, const CommandRequest& request) -> CommandResult {
               auto text = TRY(required_arg<std::string>(request, "rootIdOrPath"));
               // This text comes from the page, so it must first resolve to an approved vault. The
               // two dialog commands skip this step because their folder is the user's own choice
               // in the dialog.
               auto folder = resolve_approved_vault(*state, text);
               if (!folder) return refused(folder.error());
               return root_reply(open_vault_and_scope(*state, *folder));
             });

  router.add("vault_pick_folder", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest&) -> CommandResult {
               auto chosen = pick_folder(context, installed_folder_picker(), kOpenFolderTitle);
               if (!chosen) return refused(chosen.error());
               // The outer expected was checked above; an empty inner optional means that no
               // folder was chosen.
               if (!*chosen) return CommandReply::of_json(nullptr);
               return root_reply(open_vault_and_scope(*state, **chosen));
             });

  router.add("vault_create_in_folder", ErrorFamily::vault,
             [state](CommandContext& context, const CommandRequest& request) -> CommandResult {
               auto name = TRY(required_arg<std::string>(request, "name"));
               // Checked before the dialog appears, so the user is not asked for a place when the
               // name is going to be refused. It also has to come before the join below, where an
               // absolute name would replace the chosen folder.
               if (auto checked = check_vault_name(name); !checked) return refused(checked.error());
               auto chosen = pick_folder(context, installed_folder_picker(), kCreateVaultTitle);
               if (!chosen) return refused(chosen.error());
               if (!*chosen) return CommandReply::of_json(nullptr);
               // Choosing /home/u/Docs with the name "Notes" gives /home/u/Docs/Notes.
               const std::filesystem::path folder = **chosen / name;
               // Only a placeholder, since expected needs a starting value; the blocking body
               // overwrites it before it is read.
               std::expected<std::filesystem::path, VaultError> created = std::unexpected(VaultError());
               auto ran = context.run_blocking([&]() -> CommandResult {
                 created = create_vault_folder(folder, name);
                 return CommandReply::of_json(nullptr);
               });
               // This is already a CommandResult, so it is passed on unchanged, unlike in
               // pick_folder, which rewrites it as a dialog error.
               if (!ran) return ran;
               if (!created) return refused(created.error());
               return root_reply(open_vault_and_scope(*state, *created));
             });

  router.add("vault_close", ErrorFamily::vault,
             [state](CommandContext&, const CommandRequest& request) -> CommandResult {
               auto root_id = TRY(required_arg<std::string>(request, "rootId"));
               // Dropped here, after the registry lock: the watcher stops once no
               // running command holds the vault any more.
               close_vault(*state, root_id).reset();
               return CommandReply::of_json(nullptr);
             });

  router.add("recent_vaults_list", ErrorFamily::vault,
             [state](CommandContext&, const CommandRequest&) -> CommandResult {
               // Starts as an array, so an empty list is answered as [] and not as null.
               Json list = Json::array();
               for (const auto& root : list_recent_vaults(*state)) list.push_back(to_json(root));
               return CommandReply::of_json(std::move(list));
             });

  router.add("recent_vaults_remove", ErrorFamily::vault,
             [state](CommandContext&, const CommandRequest& request) -> CommandResult {
               auto root_id = TRY(required_arg<std::string>(request, "rootId"));
               remove_recent_vault(*state, root_id);
               return CommandReply::of_json(nullptr);
             });
}

}  // namespace corvane
