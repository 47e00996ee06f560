/*
 * Pins the text form of the sync identifiers and tokens. A scripted random source supplies known
 * bytes, so exact output can be compared, and the system source then shows that real draws keep
 * the same form and do not repeat.
 */
#include "sync/ids.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/fake_clock.hpp"
#include "sync/clock.hpp"

namespace corvane::sync {
namespace {

TEST(SyncIds, VaultIdFormIsExact) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"v0123456789abcdef", true},
      {"V0123456789abcdef", false},
      {"v0123456789ABCDEF", false},
      {"v0123456789abcde", false},
      {"v0123456789abcdef0", false},
      {"", false},
      {"../x", false},
      {"v0123456789abcdeg", false},
      {"d0123456789abcdef", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_vault_id(c.text), c.valid) << c.text;
  EXPECT_FALSE(is_valid_vault_id(std::string(10'000, 'a')));
}

TEST(SyncIds, FreshIdsComeFromTheRandomSourceInDrawOrder) {
  testing::ScriptedRandom random;
  random.push({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef});
  // The first push feeds the vault id and the second the device id, eight bytes each. Zero bytes
  // must still print as two digits: ff, six times 00, then 10 gives 16 digits after the "d".
  random.push({0xff, 0, 0, 0, 0, 0, 0, 0x10});
  EXPECT_EQ(new_vault_id(random), "v0123456789abcdef");
  EXPECT_EQ(new_device_id(random), "dff00000000000010");

  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = new_vault_id(*system_random());
    EXPECT_TRUE(is_valid_vault_id(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(SyncIds, UrlSafeTokensAre43CharactersOfTheUrlAlphabet) {
  testing::ScriptedRandom random;
  random.push(std::vector<std::uint8_t>(32, 0xff));
  // 32 bytes are 256 bits: 42 full groups of six ones, each "_", and four bits left over. Padded
  // to 111100 these make 60, which is "8" in the alphabet.
  EXPECT_EQ(random_urlsafe_token(random), std::string(42, '_') + "8");
  for (int i = 0; i < 50; ++i) {
    const std::string token = random_urlsafe_token(*system_random());
    ASSERT_EQ(token.size(), 43u);
    for (char c : token) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << token;
    }
  }
}

}  // namespace
}  // namespace corvane::sync
