/*
 * Checks the rules that tie update requests to one address. parse_update_base turns the address
 * configured in a build into an origin of scheme, host and port, update_origin joins a path to it,
 * and guard_update_url decides whether a full address belongs to that origin. The first test
 * covers what may become an origin and how it is normalised. The second takes parsed origins and
 * tries addresses that differ from them in one respect.
 */
#include "update/origin.hpp"

#include <gtest/gtest.h>

namespace corvane::update {
namespace {

// The refusals in the table share this one error, so it does not say which part of the address was
// wrong.
const UpdateError kNoAddress(UpdateErrorCode::unsupported, "This build has no valid update address");

TEST(UpdateOrigin, BuildAddresses) {
  // The expected text is compared after parsing and joining, which exposes the normalisation: the
  // host becomes lower case, one trailing slash disappears, and :443 for https or :80 for http is
  // left out. Port 0 is kept, while 65536 no longer fits 16 bits and is refused. The scheme has to
  // be in lower case here, although the guard below accepts it in capitals.
  const struct {
    std::string_view address;
    // Admits http for localhost and 127.0.0.1. Even with it set, http to a normal host name is
    // refused.
    bool allow_local_http;
    std::optional<std::string_view> text;  // update_origin with "/x", or none when refused
  } cases[] = {
      {"https://updates.example.com", false, "https://updates.example.com/x"},
      {"https://updates.example.com/", false, "https://updates.example.com/x"},
      {"https://updates.example.com//", false, std::nullopt},
      {"https://updates.example.com/path", false, std::nullopt},
      {"https://updates.example.com?q=1", false, std::nullopt},
      {"https://updates.example.com#f", false, std::nullopt},
      {"HTTPS://updates.example.com", false, std::nullopt},
      {"https://Updates.Example.COM", false, "https://updates.example.com/x"},
      {"https://updates.example.com:443", false, "https://updates.example.com/x"},
      {"https://updates.example.com:8443", false, "https://updates.example.com:8443/x"},
      {"https://updates.example.com:0", false, "https://updates.example.com:0/x"},
      {"https://updates.example.com:65536", false, std::nullopt},
      {"https://updates.example.com:", false, std::nullopt},
      {"https://updates.example.com:+1", false, std::nullopt},
      {"https://user@updates.example.com", false, std::nullopt},
      {"https://", false, std::nullopt},
      {"https://.example.com", false, std::nullopt},
      {"https://example.com.", false, std::nullopt},
      {"https://a..b", false, std::nullopt},
      {"https://exa_mple.com", false, std::nullopt},
      {"https://ex\u00e4mple.com", false, std::nullopt},
      {"https://updates.example.com ", false, std::nullopt},
      {"https://updates.example.com\u00a0", false, std::nullopt},
      {"https://updates.\u0085example.com", false, std::nullopt},
      {"https://updates.example.com\\", false, std::nullopt},
      {"ftp://updates.example.com", false, std::nullopt},
      {"http://localhost:8080", false, std::nullopt},
      {"http://localhost:8080", true, "http://localhost:8080/x"},
      {"http://127.0.0.1", true, "http://127.0.0.1/x"},
      {"http://127.0.0.1:80", true, "http://127.0.0.1/x"},
      {"http://updates.example.com", true, std::nullopt},
      {"https://127.0.0.1:9", false, "https://127.0.0.1:9/x"},
  };
  for (const auto& c : cases) {
    const auto origin = parse_update_base(c.address, c.allow_local_http);
    if (c.text) {
      ASSERT_TRUE(origin) << c.address;
      EXPECT_EQ(update_origin(*origin, "/x"), *c.text) << c.address;
    } else {
      EXPECT_EQ(origin, std::unexpected(kNoAddress)) << c.address;
    }
  }
  // A host of 254 characters is one too long, and dropping the first character gives 253, which is
  // accepted. The host has no dots, so only the total length is at issue.
  const std::string long_host(254, 'a');
  EXPECT_FALSE(parse_update_base("https://" + long_host, false));
  EXPECT_TRUE(parse_update_base("https://" + long_host.substr(1), false));
}

TEST(UpdateOrigin, TheGuardKeepsRequestsOnTheOrigin) {
  const UpdateOrigin origin = *parse_update_base("https://updates.example.com", false);
  const UpdateOrigin local = *parse_update_base("https://127.0.0.1:8443", false);
  // The host is compared as a whole, so the right name with something before or after it is still
  // another host. A missing port equals 443, which is why :443 matches the first origin and an
  // address without a port fails for the one on 8443. Hosts are compared as text, so localhost
  // does not stand for 127.0.0.1. Queries, fragments, user names, backslashes, spaces, control
  // characters and bytes that are not UTF-8 are refused, and so is an address without a path.
  const struct {
    // A reference, so the origins have to outlive the table. Both are locals declared just above
    // it.
    const UpdateOrigin& origin;
    std::string address;
    bool accepted;
  } cases[] = {
      {origin, update_origin(origin, "/updates/latest.json"), true},
      {origin, "HTTPS://UPDATES.EXAMPLE.COM/updates/latest.json", true},
      {origin, "https://updates.example.com:443/p.bin", true},
      {origin, "https://evil.updates.example.com/p.bin", false},
      {origin, "https://updates.example.com.evil/p.bin", false},
      {origin, "https://updates.example.com:8443/p.bin", false},
      {origin, "https://updates.example.com/p.bin?x=1", false},
      {origin, "https://updates.example.com/p.bin#top", false},
      {origin, "https://updates.example.com/p\\bin", false},
      {origin, "https://updates.example.com/p bin", false},
      {origin, "https://updates.example.com/p\u00a0bin", false},
      {origin, "https://updates.example.com/p\u3000bin", false},
      {origin, std::string("https://updates.example.com/p\0bin", 32), false},
      {origin, "https://updates.example.com/p\x7f", false},
      {origin, "https://updates.example.com/p\xc2\x9f", false},
      {origin, "https://updates.example.com/p\xff", false},
      {origin, "https://updates.example.com", false},
      {origin, "https://user@updates.example.com/p", false},
      {origin, "http://updates.example.com/p", false},
      {origin, "https:/updates.example.com/p", false},
      {local, "https://127.0.0.1:8443/updates/latest.json", true},
      {local, "https://127.0.0.1/updates/latest.json", false},
      {local, "https://localhost:8443/updates/latest.json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guard_update_url(c.origin, c.address).has_value(), c.accepted) << c.address;
  }

  const std::string base = "https://updates.example.com/";
  // The base is 28 characters, so 2,020 more make exactly 2048, the longest address accepted.
  EXPECT_TRUE(guard_update_url(origin, base + std::string(2048 - base.size(), 'a')));
  const std::string too_long = base + std::string(2049 - base.size(), 'a');
  const auto refused = guard_update_url(origin, too_long);
  ASSERT_FALSE(refused);
  // The address here is 2049 characters long, but the message quotes only its first 120, which
  // keeps an oversized address out of the error text.
  EXPECT_EQ(refused.error(), UpdateError(UpdateErrorCode::blocked,
                                         "Blocked a request outside the update host: " + too_long.substr(0, 120)));
}

}  // namespace
}  // namespace corvane::update
