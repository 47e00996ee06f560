/*
 * Signs a generated package with freshly made minisign keys and checks which combinations of file,
 * signature and key verify. The test first shows that the untouched combination passes, then runs
 * a table of refusals, each of which must fail with a text that is not empty. A setting is base64
 * around a whole minisign file, whose own lines hold base64 again, so broken input is tried at
 * both layers.
 */
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/temp_dir.hpp"
#include "update/test_signing.hpp"

namespace corvane::update {
namespace {

using corvane::testing::base64;
using corvane::testing::minisig_text;

// Chains the three steps and stops at the first failure, with the key parsed before the signature.
// Each step reports a string, so the caller sees one error type whichever step refused.
std::expected<void, std::string> verify_path(const std::filesystem::path& file, std::string_view signature_setting,
                                             std::string_view key_setting) {
  auto key = parse_public_key_setting(key_setting);
  if (!key) return std::unexpected(key.error());
  auto signature = parse_signature_setting(signature_setting);
  if (!signature) return std::unexpected(signature.error());
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // The result is kept in a variable so that the descriptor is closed whether or not verification
  // succeeded.
  auto verified = verify_file(fd, *signature, *key);
  ::close(fd);
  return verified;
}

TEST(UpdateSignatures, OnlyAPrehashedSignatureOfThisKeyOverTheseBytesPasses) {
  corvane::testing::TempDir folder;
  const auto key = corvane::testing::make_signing_key(folder / "key");
  const auto other = corvane::testing::make_signing_key(folder / "other");
  // minisign writes the key id in the file's comment without leading zeros,
  // so about one key in sixteen is a few characters shorter than the usual
  // length; it reads the same.
  EXPECT_LE(key.setting.size(), kPublicKeySettingChars);
  EXPECT_TRUE(parse_public_key_setting(key.setting));

  // 3 MiB plus 17 bytes, or 3,145,745, so the data does not end on a round block boundary.
  std::string package(3 * 1024 * 1024 + 17, '\0');
  // The pattern runs 0, 131, 11 and so on, repeating after 251 bytes. That is not a power of two,
  // so neighbouring blocks of such a size differ and reading them in the wrong order would change
  // the data.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 131 % 251);
  folder.write("package.bin", package);
  const auto file = folder / "package.bin";
  const std::string text = minisig_text(key, file, "timestamp:1 file:package.bin");
  EXPECT_TRUE(verify_path(file, base64(text), key.setting));

  std::string edited_comment = text;
  // Replaces the 11 characters with as many others, so only the content of the trusted comment
  // changes. The package and the signature over it still match.
  edited_comment.replace(edited_comment.find("timestamp:1"), 11, "timestamp:2");
  std::string flipped = package;
  // Flips the lowest bit of the middle byte and leaves the length alone, so a check of the size
  // could not notice it.
  flipped[package.size() / 2] ^= 0x01;
  folder.write("flipped.bin", flipped);

  // This key's public bytes under the other key's id: only the signature check can refuse.
  auto key_blob = [](const std::string& setting) {
    // The outer decoding yields the text of the key file, and the second line of that text is
    // decoded again to reach the raw key bytes.
    const std::string file = *decode_base64(setting);
    std::string line = file.substr(file.find('\n') + 1);
    return *decode_base64(line.substr(0, line.find('\n')));
  };
  // A minisign public key starts with a two-byte algorithm and an eight-byte key id, and the key
  // itself follows. Taking 10 bytes from one key and the rest from the other therefore gives a
  // matching id with the wrong key.
  const std::string same_id_as_other =
      base64("untrusted comment: mixed\n" +
             base64(key_blob(other.setting).substr(0, 10) + key_blob(key.setting).substr(10)) + "\n");

  // The signatures made with the other key come twice: once against a key whose id differs, once
  // against the mixed key whose id matches. "nope" is itself valid base64 but decodes to only
  // three bytes, so that case gets past decoding and fails on content.
  const struct {
    std::string what;
    std::filesystem::path file;
    std::string signature;
    std::string key;
  } refusals[] = {
      {"a flipped byte", folder / "flipped.bin", base64(text), key.setting},
      {"another key", file, base64(minisig_text(other, file)), key.setting},
      {"another key's signature under this key's id", file, base64(minisig_text(other, file)), same_id_as_other},
      {"an edited trusted comment", file, base64(edited_comment), key.setting},
      {"the legacy form", file, base64(minisig_text(key, file, "legacy", true)), key.setting},
      {"base64 garbage", file, "!!!not base64!!!", key.setting},
      {"base64 of garbage", file, base64("untrusted comment: x\nnope\n"), key.setting},
      {"a key that is not base64", file, base64(text), "not a key"},
      {"a key of the wrong kind", file, base64(text), base64("untrusted comment: x\n" + base64("Xx12345678") + "\n")},
  };
  for (const auto& refusal : refusals) {
    const auto verified = verify_path(refusal.file, refusal.signature, refusal.key);
    ASSERT_FALSE(verified) << refusal.what;
    EXPECT_FALSE(verified.error().empty()) << refusal.what;
  }
}

}  // namespace
}  // namespace corvane::update
