#pragma once

// The Linux desktop shell: a GTK 3 window holding a WebKitGTK web view that
// serves the embedded page, routes the page's command requests and delivers
// native events to it.

#include <memory>

#include "commands/router.hpp"
#include "lib/app_context.hpp"
#include "lib/shell_host.hpp"
#include "lib/startup.hpp"

namespace corvane {

// Chooses how the web view paints before WebKit starts: with no graphics card behind the display, on the
// processor. It also preloads into WebKit's processes the library that keeps their memory map compact
// (page_mappings.cpp), and bounds how far the page's script heap grows between full collections. Call it
// first thing in main, while the process has one thread.
void choose_web_painting();

std::unique_ptr<Shell> make_gtk_shell(const AppContext& context, CommandRouter& router, const StartupOptions& options);

}  // namespace corvane
