/*
 * Connects the page's request to the link rule and then to the opener, stopping at the first step
 * that fails. Both a refused link and a failed opening travel back as a VaultError in JSON,
 * matching the error family the command is registered under.
 */
#include "links/open_external.hpp"

#include "base/try.hpp"
#include "commands/args.hpp"
#include "commands/router.hpp"
#include "links/link_rule.hpp"

namespace corvane {

CommandBody make_open_external(std::shared_ptr<LinkOpener> opener) {
  return [opener = std::move(opener)](CommandContext&, const CommandRequest& request) -> CommandResult {
    auto url = TRY(required_arg<std::string>(request, "url"));
    auto checked = validate_external_link(url);
    if (!checked) return std::unexpected(CommandFailure{to_json(checked.error())});
    // Only the value returned by the rule reaches the opener.
    auto opened = opener->open(*checked);
    if (!opened) {
      const VaultError error(VaultErrorCode::io, "Could not open the link: " + opened.error());
      return std::unexpected(CommandFailure{to_json(error)});
    }
    return CommandReply::of_json(nullptr);
  };
}

void register_link_commands(CommandRouter& router, std::shared_ptr<LinkOpener> opener) {
  router.add("open_external", ErrorFamily::vault, make_open_external(std::move(opener)));
}

}  // namespace corvane
