/*
 * Turns the client strings compiled into this build into optional sign-in settings, and picks the
 * real transport and the system's link opener.
 */
#include "sync/build_settings.hpp"

#include <string_view>

#include "sync/net.hpp"

namespace corvane::sync {

namespace {
constexpr std::string_view kClientId = CORVANE_GOOGLE_CLIENT_ID;
constexpr std::string_view kClientSecret = CORVANE_GOOGLE_CLIENT_SECRET;
}  // namespace

std::optional<OAuthClientConfig> build_client_settings() {
  if (kClientId.empty()) return std::nullopt;
  OAuthClientConfig client{std::string(kClientId), std::nullopt};
  // An empty secret stays nullopt, so later code sees no secret rather than a blank one.
  if (!kClientSecret.empty()) client.client_secret = std::string(kClientSecret);
  return client;
}

TransportFactory build_transports() {
  return [] { return make_sync_transport(); };
}

std::shared_ptr<LinkOpener> build_sign_in_opener() { return make_system_link_opener(); }

}  // namespace corvane::sync
