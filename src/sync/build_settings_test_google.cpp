// The test executable's build settings: a test client id, every request to
// the Google fake named by CORVANE_TEST_GOOGLE ("http://127.0.0.1:<port>") and
// sign-in pages opened by the fake browser, which follows the fake's redirect
// to the sign-in's loopback listener. Without a valid CORVANE_TEST_GOOGLE the
// program has no client settings, so sync reports itself not set up and no
// request goes anywhere. Only the test executable is built from this file.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "support/google_fake.hpp"
#include "sync/build_settings.hpp"

namespace corvane::sync {

namespace {

/// The client id the Google fake expects.
constexpr std::string_view kTestClientId = "test-client.apps.example";
constexpr std::string_view kFakeVariable = "CORVANE_TEST_GOOGLE";
constexpr std::string_view kFakePrefix = "http://127.0.0.1:";

/// The fake's port from CORVANE_TEST_GOOGLE, or none when it is unset or malformed.
std::optional<std::uint16_t> fake_port() {
  const char* value = std::getenv(std::string(kFakeVariable).c_str());
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  if (!text.starts_with(kFakePrefix)) return std::nullopt;
  text.remove_prefix(kFakePrefix.size());
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port == 0) return std::nullopt;
  return port;
}

}  // namespace

std::optional<OAuthClientConfig> build_client_settings() {
  if (!fake_port()) return std::nullopt;
  return OAuthClientConfig{std::string(kTestClientId), std::nullopt};
}

TransportFactory build_transports() {
  auto port = fake_port();
  if (!port) return [] { return make_sync_transport(); };
  return [port = *port]() -> std::shared_ptr<HttpTransport> {
    return std::make_shared<testing::GoogleFakeTransport>(port);
  };
}

std::shared_ptr<LinkOpener> build_sign_in_opener() {
  auto port = fake_port();
  if (!port) return make_system_link_opener();
  return std::make_shared<testing::FakeBrowser>(*port);
}

}  // namespace corvane::sync
