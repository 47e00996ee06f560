#pragma once

// config_read and config_write over the application-configuration store.

#include <memory>

#include "commands/router.hpp"
#include "config/app_state.hpp"

namespace corvane {

void register_config_commands(CommandRouter& router, std::shared_ptr<AppState> state);

}  // namespace corvane
