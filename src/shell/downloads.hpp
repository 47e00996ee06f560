#pragma once

// Downloads the page starts (a backup, an export): each lands under a free
// name in the user's download folder, and the page hears when it is written.

#include <webkit2/webkit2.h>

#include "commands/command.hpp"

namespace corvane {

/** The event that reports a finished download: {name, ok, path} or {name, ok: false, message}. */
inline constexpr std::string_view kDownloadFinishedEvent = "download-finished";

/** Handles every download of the web context, reporting each through `events`. */
void attach_download_handling(WebKitWebContext* context, EventSink events);

}  // namespace corvane
