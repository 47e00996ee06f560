/*
 * Checks which paths a media scope hands out and the reason it gives for turning others down. Each
 * test starts from a fresh folder tree with one allowed vault, a forbidden folder inside it and
 * links that cross those borders. Requests go through one helper that yields either the resolved
 * path or a refusal, and the tests compare the exact refusal.
 */
#include <gtest/gtest.h>

#include "config/media_scope.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

class MediaScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.write("Vault/img.png", "png");
    home.write("Vault/sub/clip.mp4", "mp4");
    home.write("Vault/.corvane/trash/x.png", "hidden");
    home.write("secret.txt", "secret");
    home.write("Other/pic.png", "other");
    std::filesystem::create_symlink(home / "secret.txt", home / "Vault/link-out.txt");
    std::filesystem::create_symlink(home / "Vault/img.png", home / "Other/link-in.png");
    std::filesystem::create_symlink(home / "Vault/.corvane", home / "Vault/alias");
    // Expected paths are built from the canonical form, because the temporary folder may itself
    // lie behind a link and the resolved paths would then differ.
    vault = std::filesystem::canonical(home / "Vault");
    ASSERT_TRUE(scope.allow_tree(vault));
    ASSERT_TRUE(scope.forbid_tree(vault / ".corvane"));
  }
  std::expected<std::filesystem::path, MediaRefusal> ask(const std::filesystem::path& path) {
    return scope.resolve(path.string());
  }

  testing::TempDir home;
  std::filesystem::path vault;
  MediaScope scope;
};

TEST_F(MediaScopeTest, ServesFilesOfAnAllowedVault) {
  EXPECT_EQ(ask(vault / "img.png").value(), vault / "img.png");
  EXPECT_EQ(ask(vault / "sub/clip.mp4").value(), vault / "sub/clip.mp4");
}

TEST_F(MediaScopeTest, RefusesWhatLiesOutsideOrIsForbidden) {
  const auto root = std::filesystem::canonical(home.path());
  struct Case {
    std::filesystem::path path;
    MediaRefusal refusal;
  };
  // Both ends of a link count: link-out.txt lies in the vault but leads out of it, link-in.png
  // leads into the vault but lies in Other, and both are refused.
  const std::vector<Case> cases = {
      {vault / ".corvane/trash/x.png", MediaRefusal::forbidden},
      {vault / "alias/trash/x.png", MediaRefusal::forbidden},  // a link into the reserved folder
      {vault / "../secret.txt", MediaRefusal::malformed},
      {vault / "sub/../img.png", MediaRefusal::malformed},
      {vault / "link-out.txt", MediaRefusal::outside_scope},
      {root / "Other/link-in.png", MediaRefusal::outside_scope},
      {root / "Other/pic.png", MediaRefusal::outside_scope},
      {vault / "missing.png", MediaRefusal::not_found},
      {vault / "sub", MediaRefusal::not_a_file},
      {"relative/img.png", MediaRefusal::malformed},
  };
  for (const auto& test : cases) {
    const auto answer = ask(test.path);
    ASSERT_FALSE(answer) << test.path;
    EXPECT_EQ(answer.error(), test.refusal) << test.path;
  }
  // The explicit 13 keeps the zero byte in the string: 8 for /img.png, 1 for the zero, 4 for .txt.
  EXPECT_EQ(scope.resolve(vault.string() + std::string("/img.png\0.txt", 13)).error(), MediaRefusal::malformed);
}

TEST_F(MediaScopeTest, ComparesFoldersByteForByte) {
  home.write("vault/img.png", "another folder differing in case");
  EXPECT_EQ(ask(std::filesystem::canonical(home.path()) / "vault/img.png").error(), MediaRefusal::outside_scope);
  // A plain text prefix test would accept Vault2, so the match has to end at a folder border.
  home.write("Vault2/img.png", "a sibling sharing the prefix");
  EXPECT_EQ(ask(std::filesystem::canonical(home.path()) / "Vault2/img.png").error(), MediaRefusal::outside_scope);
}

}  // namespace
}  // namespace corvane
