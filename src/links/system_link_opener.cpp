/*
 * Opens links through GIO and turns its GError into plain text, so callers never handle GLib
 * types.
 */
#include <gio/gio.h>

#include "links/link_opener.hpp"

namespace corvane {

namespace {

class GioLinkOpener final : public LinkOpener {
 public:
  std::expected<void, std::string> open(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    // The message belongs to the GError, so it is copied before the error is freed.
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(text));
  }
};

}  // namespace

std::shared_ptr<LinkOpener> make_system_link_opener() { return std::make_shared<GioLinkOpener>(); }

}  // namespace corvane
