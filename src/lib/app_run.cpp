// The process entry's road into the desktop shell: the embedded assets of this
// build and the GTK/WebKitGTK shell.

#include <unistd.h>
#include <iostream>
#include <vector>

#include "lib/embedded_assets.hpp"
#include "lib/startup.hpp"
#include "shell/gtk_shell.hpp"

namespace corvane {

void app_run(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto options = parse_startup_options(arguments);
  const int code = run_app([] { return generate_app_context(embedded_assets()); }, make_gtk_shell, options, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  // Command threads may still be waiting on I/O; ending here does not wait for them.
  ::_exit(code);
}

}  // namespace corvane
