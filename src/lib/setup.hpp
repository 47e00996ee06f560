#pragma once

// The setup hook: creates the long-lived shared states, registers the command
// bodies with the router, and creates the window `main`.

#include <any>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/router.hpp"
#include "lib/app_context.hpp"
#include "lib/shell_host.hpp"

namespace corvane {

// The shared states made by app_setup. Each lives until the process ends;
// commands borrow them by reference.
struct SharedStates {
  std::filesystem::path data_folder;
  std::string device_name;
  // Type-erased owners of the states of each area (AppState, SyncService,
  // UpdateService), kept alive here in the order they were made.
  std::vector<std::shared_ptr<void>> owned;
  // Work of those states still under way in the background that must reach
  // the disk before the process ends (which runs no destructors).
  std::vector<std::function<void()>> finish_before_exit;
};

// Runs once on the main thread, before any window exists and before the first
// command can arrive. The first failing step ends setup with its text.
std::expected<void, std::string> app_setup(const AppContext& context, Shell& shell, CommandRouter& router,
                                           SharedStates& states);

}  // namespace corvane
