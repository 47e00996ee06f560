#pragma once

// Native start-up: the steps from the process entry to the running window,
// and the exit codes and messages of each failure.

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "commands/router.hpp"
#include "lib/app_context.hpp"
#include "lib/shell_host.hpp"

namespace corvane {

// The exit code of every start-up failure.
inline constexpr int kStartupFailureExitCode = 101;

// The stack of the thread that builds the application context.
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct StartupOptions {
  bool automation = false;  // --automation: hand the web view to WebKitWebDriver
};

// Reads the command line; unknown arguments are ignored.
StartupOptions parse_startup_options(std::span<const std::string_view> arguments);

using ContextBuilder = std::function<AppContext()>;
using ShellFactory = std::function<std::unique_ptr<Shell>(const AppContext&, CommandRouter&, const StartupOptions&)>;

// Builds the context on its own 8 MiB thread, makes the shell, runs app_setup
// and the event loop. Answers the process's exit code: 0 after the window
// closed, 101 (with the message on `errors`) when any step failed.
int run_app(const ContextBuilder& build_context, const ShellFactory& make_shell, const StartupOptions& options,
            std::ostream& errors);

// Builds `build_context()` on a thread with an 8 MiB stack and waits for it.
std::expected<AppContext, std::string> build_context_on_thread(const ContextBuilder& build_context);

// The process entry's only call; never returns.
[[noreturn]] void app_run(int argc, char** argv);

}  // namespace corvane
