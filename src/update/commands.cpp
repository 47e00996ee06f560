/*
 * Connects the page's update commands to the UpdateService and to install_update. Handlers read
 * their arguments first, then do the work, and turn the outcome into a JSON reply or a JSON error
 * record. The service calls go through run_blocking, while the installation runs directly in the
 * handler. Handlers that need the service share its ownership, so it lives as long as they do.
 */
#include "update/commands.hpp"

#include "base/try.hpp"
#include "commands/args.hpp"
#include "update/progress.hpp"

namespace corvane::update {

namespace {

CommandResult refuse(const UpdateError& error) { return std::unexpected(CommandFailure{to_json(error)}); }

template <typename T>
CommandResult reply_or_refuse(const std::expected<T, UpdateError>& result) {
  // Both outcomes leave as JSON through a to_json overload, so T needs one that can be found from
  // here.
  if (!result) return refuse(result.error());
  return CommandReply::of_json(to_json(*result));
}

}  // namespace

void register_update_commands(CommandRouter& router, std::shared_ptr<UpdateService> service, InstallContext install) {
  router.add("update_status", ErrorFamily::update, [service](CommandContext& context, const CommandRequest&) {
    return context.run_blocking([&]() -> CommandResult { return CommandReply::of_json(to_json(service->status())); });
  });

  router.add(
      "update_set_auto", ErrorFamily::update,
      [service](CommandContext& context, const CommandRequest& request) -> CommandResult {
        // TRY leaves the handler with the router's own failure, so the service is not touched when
        // the argument is missing or mistyped.
        const bool enabled = TRY(required_arg<bool>(request, "enabled"));
        return context.run_blocking([&]() -> CommandResult { return reply_or_refuse(service->set_auto(enabled)); });
      });

  router.add(
      "update_check", ErrorFamily::update,
      [service](CommandContext& context, const CommandRequest& request) -> CommandResult {
        const bool manual = TRY(required_arg<bool>(request, "manual"));
        return context.run_blocking([&]() -> CommandResult { return reply_or_refuse(service->check_now(manual)); });
      });

  // The download and installation run in the command's own task, reporting
  // their progress as they go.
  router.add("update_install", ErrorFamily::update,
             [service, install = std::move(install)](CommandContext& context, const CommandRequest&) {
               return reply_or_refuse(install_update(*service, install, [&](const UpdateProgress& progress) {
                 context.emit(kUpdateProgressEvent, to_json(progress));
               }));
             });

  router.add("update_open_install_settings", ErrorFamily::update, [](CommandContext&, const CommandRequest&) {
    // Refuses without asking the service, since nothing on this platform has such settings to
    // open.
    return refuse(UpdateError(UpdateErrorCode::unsupported, std::string(kOnlyAndroidText)));
  });
}

}  // namespace corvane::update
