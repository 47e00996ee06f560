#pragma once

// The page guards of the window `main`: which top-level navigations it may
// make, and its answer to requests for new windows. Origins are compared on
// parsed scheme, host and port, never as text prefixes.

#include <optional>
#include <string_view>

namespace corvane {

// The scheme and host under which the embedded page is served.
inline constexpr std::string_view kAppScheme = "corvane";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "corvane://localhost";

// True exactly for the app's own origin: the app scheme on host "localhost"
// without an explicit port. WebKitGTK serves the embedded page under its own
// scheme, so there is no http form of the app origin on this platform.
bool is_app_origin(std::string_view url);

// The navigation guard: a blob: address is judged by the address inside it;
// everything else must be the app origin.
bool allow_navigation(std::string_view url);

// Whether a command request's Origin header names the app's own page. Only
// such requests reach the router; frames of other origins (the video players)
// and opaque origins ("null") are refused.
bool is_app_request_origin(std::optional<std::string_view> origin_header);

// The new-window handler's answer: always refused.
enum class NewWindowResponse { deny };
NewWindowResponse deny_new_window(std::string_view url);

}  // namespace corvane
