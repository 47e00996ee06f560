#pragma once

// Everything the shell must know about the application before it opens a
// window, fixed when the program is built: identity, the window entries, the
// content security policy, the page's permissions for shell operations and the
// embedded assets with the script hashes the policy needs.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/asset_table.hpp"

namespace corvane {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;  // an address path of the embedded assets
  bool created_by_shell = false;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = true;
  bool decorations = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focused = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool drag_drop_handled_by_view = false;  // off: the page gets ordinary drag-and-drop events
};

// One shell operation the page may call: a plug-in and its operation, e.g.
// {"event", "listen"}.
struct ShellOperation {
  std::string_view plugin;
  std::string_view operation;
};

// The per-page hashes of one page: the inline scripts and styles it carries.
struct PageHashes {
  std::string_view page;  // asset key, e.g. "/index.html"
  std::span<const std::string_view> hashes;
};

// What the build produced: the asset table, the hash source of each embedded
// script ("'sha256-<base64>'") and the per-page hashes.
struct EmbeddedAssets {
  AssetTable table;
  std::span<const std::string_view> script_hashes;
  std::span<const PageHashes> page_hashes;
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  std::vector<ShellOperation> permissions;  // for the embedded pages of window "main" only
  EmbeddedAssets assets;
  std::vector<std::string> embed_frame_origins;  // the two video players' https origins

  // The window entry with this label, if any.
  const WindowConfig* window(std::string_view label) const;

  // Whether the page of window `label` may call `plugin`'s `operation`.
  bool permits(std::string_view window_label, std::string_view plugin, std::string_view operation) const;

  // The policy sent with the HTML page `page_key`: the directives in their
  // fixed order, `script-src` extended by every script hash and that page's
  // own hashes.
  std::string content_security_policy(std::string_view page_key) const;
};

// The https origins of the two video services whose embed players may be
// framed (a build setting).
std::vector<std::string> embed_frame_origins_setting();

// Builds the whole context from the embedded assets. Cannot fail on valid
// build output.
AppContext generate_app_context(const EmbeddedAssets& assets);

}  // namespace corvane
