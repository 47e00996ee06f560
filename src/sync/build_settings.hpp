#pragma once

// What this build signs in and syncs with: the sign-in client settings, the
// transports requests go out on and what opens the sign-in page. The shipped
// build takes its client settings from the build (CMake cache strings
// CORVANE_GOOGLE_CLIENT_ID and, where needed, CORVANE_GOOGLE_CLIENT_SECRET,
// empty by default: such a build reports sync as not set up), talks to Google
// only and opens sign-in pages in the system browser. The test executable
// differs in this one file's implementation and nothing else.

#include <memory>
#include <optional>

#include "links/link_opener.hpp"
#include "sync/oauth.hpp"
#include "sync/service.hpp"

namespace corvane::sync {

/// The build's client settings, or none when the build has no client id.
std::optional<OAuthClientConfig> build_client_settings();

/// Makes the transports sync requests go out on.
TransportFactory build_transports();

/// What opens the sign-in page.
std::shared_ptr<LinkOpener> build_sign_in_opener();

}  // namespace corvane::sync
