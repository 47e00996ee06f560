#pragma once

// The command `open_external` {url}: the only way the page can open anything
// outside the program. Answers null once the system handler took the address.

#include <memory>

#include "commands/command.hpp"
#include "links/link_opener.hpp"

namespace corvane {

class CommandRouter;

// The command body over an opener (the system's, or a fake in tests).
CommandBody make_open_external(std::shared_ptr<LinkOpener> opener);

// Registers `open_external` with the router, in the vault error family.
void register_link_commands(CommandRouter& router, std::shared_ptr<LinkOpener> opener);

}  // namespace corvane
