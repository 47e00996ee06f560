#pragma once

#include <string_view>

namespace corvane {

// The script injected at document start into the top frame of the window's
// page: it defines the page's bridge object `window.__CORVANE__` (see the
// comment at the top of the script for its shape) and the drag region of the
// frameless title bar.
std::string_view bridge_script();

// The name of the global the script defines; the web half detects the shell by it.
inline constexpr std::string_view kBridgeGlobal = "__CORVANE__";

}  // namespace corvane
