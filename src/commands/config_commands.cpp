/*
 * Registers the two configuration commands. Their bodies share one AppState, which the captured
 * pointer keeps alive as long as the router holds them.
 */
#include "commands/config_commands.hpp"

#include "base/try.hpp"
#include "commands/args.hpp"
#include "commands/vault_reply.hpp"
#include "config/config_store.hpp"

namespace corvane {

void register_config_commands(CommandRouter& router, std::shared_ptr<AppState> state) {
  router.add("config_read", ErrorFamily::vault, [state](CommandContext&, const CommandRequest&) -> CommandResult {
    return CommandReply::of_json(Json(read_config_locked(*state)));
  });

  router.add(
      "config_write", ErrorFamily::vault, [state](CommandContext&, const CommandRequest& request) -> CommandResult {
        auto patch = TRY(required_arg<Json>(request, "patch"));
        // required_arg<Json> lets null, arrays and plain values through, so the shape is checked
        // here, before update_config gets the patch.
        if (!patch.is_object()) {
          return std::unexpected(argument_error(request.name, "patch", "invalid type: expected a map of sections"));
        }
        auto merged = update_config(*state, patch);
        if (!merged) return refused(merged.error());
        return CommandReply::of_json(Json(*merged));
      });
}

}  // namespace corvane
