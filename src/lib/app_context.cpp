/*
 * Assembles the fixed description of the application and answers two questions from it: which
 * shell operations a window's page may call, and which content security policy goes with a page.
 * generate_app_context fills the context first; window, permits and content_security_policy then
 * only read it. Frame origins come from a build macro and script hashes from the embedded assets,
 * and both end up in the policy text.
 */
#include "lib/app_context.hpp"

#include <sstream>

namespace corvane {

namespace {

#ifndef CORVANE_EMBED_FRAME_ORIGINS
// Used only when the build does not define the macro itself; origins are separated by white space.
#define CORVANE_EMBED_FRAME_ORIGINS "https://www.youtube-nocookie.com https://player.vimeo.com"
#endif

// The shell's asset and IPC origins as the web view reaches them over http,
// kept in the policy beside the schemes themselves.
constexpr std::string_view kAssetHttpOrigin = "http://asset.localhost";
constexpr std::string_view kAssetHttpsOrigin = "https://asset.localhost";
constexpr std::string_view kIpcHttpOrigin = "http://ipc.localhost";

// An allow list: permits refuses any pair that is not here, so a page feature that needs another
// shell call needs a new entry.
constexpr ShellOperation kMainWindowOperations[] = {
    {"event", "listen"},        {"event", "unlisten"},         {"window", "close"},
    {"window", "minimize"},     {"window", "toggle_maximize"}, {"window", "internal_toggle_maximize"},
    {"window", "is_maximized"}, {"window", "set_title"},       {"window", "start_dragging"},
};

}  // namespace

std::vector<std::string> embed_frame_origins_setting() {
  std::vector<std::string> origins;
  std::istringstream words{std::string(CORVANE_EMBED_FRAME_ORIGINS)};
  for (std::string origin; words >> origin;) origins.push_back(origin);
  return origins;
}

// The pointer refers into `windows` and may dangle once that vector changes or the context goes
// away.
const WindowConfig* AppContext::window(std::string_view label) const {
  for (const auto& entry : windows) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

bool AppContext::permits(std::string_view window_label, std::string_view plugin, std::string_view operation) const {
  if (window_label != "main") return false;
  for (const auto& allowed : permissions) {
    if (allowed.plugin == plugin && allowed.operation == operation) return true;
  }
  return false;
}

std::string AppContext::content_security_policy(std::string_view page_key) const {
  std::string scripts = "'self'";
  // Hashes are added as they stand, so each must already carry its single quotes.
  for (const auto hash : assets.script_hashes) scripts.append(" ").append(hash);
  for (const auto& page : assets.page_hashes) {
    // There is no early exit after a match, so several entries for one page all add their hashes.
    if (page.page != page_key) continue;
    for (const auto hash : page.hashes) scripts.append(" ").append(hash);
  }
  std::string frames = "'self' blob: asset: ";
  frames.append(kAssetHttpOrigin).append(" ").append(kAssetHttpsOrigin);
  for (const auto& origin : embed_frame_origins) frames.append(" ").append(origin);

  // scripts and frames are copied into the table here and must be complete by now. base-uri and
  // form-action do not fall back to default-src, so they need their own entries.
  const std::pair<std::string_view, std::string> directives[] = {
      {"default-src", "'self'"},
      {"script-src", scripts},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' asset: " + std::string(kAssetHttpOrigin) + " blob: data:"},
      {"media-src", "'self' asset: " + std::string(kAssetHttpOrigin) + " blob:"},
      {"font-src", "'self' data:"},
      {"connect-src", "ipc: " + std::string(kIpcHttpOrigin)},
      {"object-src", "'none'"},
      {"frame-src", frames},
      {"worker-src", "'self' blob:"},
      {"base-uri", "'self'"},
      {"form-action", "'none'"},
  };
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy.append("; ");
    policy.append(name).append(" ").append(sources);
  }
  return policy;
}

AppContext generate_app_context(const EmbeddedAssets& assets) {
  AppContext context;
  context.identity = AppIdentity{
      "Corvane",
      "0.2.0",
      "app.corvane.desktop",
      "Corvane: a free, local knowledge workspace for Markdown notes",
  };
  WindowConfig main;
  main.label = "main";
  main.title = "Corvane";
  main.page = "index.html";
  main.created_by_shell = false;  // app_setup creates it, with the page guards
  main.width = 1280;
  main.height = 820;
  main.min_width = 480;
  main.min_height = 640;
  context.windows.push_back(main);
  context.permissions.assign(std::begin(kMainWindowOperations), std::end(kMainWindowOperations));
  // Copies the hash spans, not the hashes they point to, so that data must outlive the context.
  context.assets = assets;
  context.embed_frame_origins = embed_frame_origins_setting();
  return context;
}

}  // namespace corvane
