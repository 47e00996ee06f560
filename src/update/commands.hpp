#pragma once

// The five update commands: the page's way to the update service and the
// installation. Every refusal is an UpdateError record, except the router's
// own refusal of a missing or mistyped argument.

#include <memory>

#include "commands/router.hpp"
#include "update/installation.hpp"
#include "update/service.hpp"

namespace corvane::update {

/// Registers the update commands on `router`. `install` holds what an
/// installation needs of the build and the process.
void register_update_commands(CommandRouter& router, std::shared_ptr<UpdateService> service, InstallContext install);

}  // namespace corvane::update
