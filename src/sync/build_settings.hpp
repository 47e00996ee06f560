#pragma once

// The sign-in client settings this build carries. They are values of the
// build (CMake cache strings CORVANE_GOOGLE_CLIENT_ID and, where needed,
// CORVANE_GOOGLE_CLIENT_SECRET), empty by default: a build without them
// reports sync as not set up.

#include <optional>

#include "sync/oauth.hpp"

namespace corvane::sync {

/// The build's client settings, or none when the build has no client id.
std::optional<OAuthClientConfig> build_client_settings();

}  // namespace corvane::sync
