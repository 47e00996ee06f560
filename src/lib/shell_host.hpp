#pragma once

// The desktop web-view shell as start-up sees it. The Linux implementation
// (GTK 3 + WebKitGTK) lives in src/shell; a port to another platform swaps
// that implementation and nothing else.

#include <expected>
#include <string>
#include <string_view>

#include "commands/command.hpp"
#include "lib/app_context.hpp"

namespace corvane {

class Shell {
 public:
  virtual ~Shell() = default;

  // Creates a window and its web view from `entry`, guarded by
  // allow_navigation and deny_new_window, loading the entry's page from the
  // embedded assets. Fails with the shell's own text.
  virtual std::expected<void, std::string> create_window(const WindowConfig& entry) = 0;

  // Delivers native events to the pages; valid until the process ends.
  virtual EventSink event_sink() = 0;

  // Runs the event loop until the last window closes; fails with the shell's
  // text when it cannot run.
  virtual std::expected<void, std::string> run() = 0;

  // Before the process is replaced by a restart (an installed update): takes
  // the window's close path without ending the process. The page flushes as
  // when it is hidden, and other commands in flight get a bounded time (at
  // most 3 s) to finish. Called off the main thread; blocks until then.
  virtual void prepare_restart() {}

  // Brings the window `label` to the front: restored from the minimised
  // state, shown and focused. Answers false when no such window exists. On
  // the main thread.
  virtual bool raise_window(std::string_view /*label*/) { return false; }
};

}  // namespace corvane
