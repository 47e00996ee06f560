/*
 * Checks the rules that keep the window on the app's own origin. Navigation compares the parsed
 * scheme, host and port and looks inside blob addresses, while command calls need the exact origin
 * text. Requests for new windows are denied whatever their address.
 */
#include <gtest/gtest.h>

#include "lib/guards.hpp"

namespace corvane {
namespace {

TEST(NavigationGuard, AllowsOnlyTheAppOrigin) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"corvane://localhost/", true},
      {"corvane://localhost/index.html", true},
      {"corvane://localhost/settings?tab=1#x", true},
      {"corvane://localhost", true},
      {"CORVANE://LOCALHOST/", true},
      // another port, even an empty-looking or default one, is another origin
      {"corvane://localhost:80/", false},
      {"corvane://localhost:1/", false},
      // other hosts, including look-alikes a prefix test would let through
      {"corvane://localhost.evil.com/", false},
      {"corvane://localhost@evil.com/", false},
      {"corvane://evil.com/corvane://localhost/", false},
      {"corvane://127.0.0.1/", false},
      {"corvane://localhost./", false},
      // other schemes
      {"http://localhost/", false},
      {"https://localhost/", false},
      {"https://example.org/", false},
      {"http://corvane.localhost/", false},
      {"ipc://localhost/vault_open", false},
      {"asset://localhost/%2Fetc%2Fpasswd", false},
      {"about:blank", false},
      {"data:text/html,<script>1</script>", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"not a url", false},
      // blob: addresses are judged by the address inside them
      {"blob:corvane://localhost/4a1c5f0e-4b8a-4bd5-9d4e-1d3f2a9b7c11", true},
      {"BLOB:corvane://localhost/4a1c", true},
      {"blob:https://example.org/4a1c", false},
      {"blob:corvane://localhost:8080/4a1c", false},
      {"blob:null/4a1c", false},
      {"blob:", false},
      {"blob:blob:corvane://localhost/4a1c", false},
  };
  for (const auto& entry : cases) EXPECT_EQ(allow_navigation(entry.url), entry.allowed) << entry.url;
}

TEST(NavigationGuard, OriginTestDoesNotUnwrapBlobs) {
  EXPECT_TRUE(is_app_origin("corvane://localhost/"));
  EXPECT_FALSE(is_app_origin("blob:corvane://localhost/4a1c"));
  // The length 22 is 20 for the address, 1 for the zero byte and 1 for the x; without it the view
  // would end at the zero and pass.
  EXPECT_FALSE(is_app_origin(std::string_view("corvane://localhost/\0x", 22)));
}

TEST(CommandOrigin, OnlyTheAppPageMayCall) {
  EXPECT_TRUE(is_app_request_origin("corvane://localhost"));
  // Stricter than navigation: a trailing slash or upper-case letters are refused here, though
  // allow_navigation accepts both.
  for (const char* origin : {"null", "", "corvane://localhost/", "corvane://localhost:80", "CORVANE://localhost",
                             "https://www.youtube-nocookie.com", "ipc://localhost", "corvane://localhost.evil"})
    EXPECT_FALSE(is_app_request_origin(origin)) << origin;
  // No origin at all is refused just like the text null in the list above.
  EXPECT_FALSE(is_app_request_origin(std::nullopt));
}

TEST(NewWindows, AreAlwaysDenied) {
  // The app's own address is in the list to show that the origin makes no difference here.
  for (const char* url : {"https://example.org/", "corvane://localhost/", "", "about:blank"})
    EXPECT_EQ(deny_new_window(url), NewWindowResponse::deny) << url;
}

}  // namespace
}  // namespace corvane
