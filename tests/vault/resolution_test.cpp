/*
 * Exercises path resolution against real folders and symbolic links in a temporary vault.
 * resolve_in_vault follows links and refuses whatever leaves the root, but it does not judge
 * hidden folders. resolve_for_write adds that judgement, and check_hidden_top_level is also called
 * directly with a full path. The fixture lays out the same tree for each test, and expected
 * locations are built from the canonical root, because resolved paths are compared whole.
 */
#include <gtest/gtest.h>

#include "vault/paths.hpp"
#include "vault/vault_fixture.hpp"

namespace corvane {
namespace {

constexpr std::string_view kHidden =
    "Hidden top-level folders (other than .corvane) are never read or changed by Corvane";

// Holds ordinary files, one hidden folder, the vault's own .corvane folder, a secret in the
// sibling folder, and links that lead to each kind of place.
class ResolutionTest : public testing::VaultFixture {
 protected:
  ResolutionTest() {
    write("notes/a.md", "a");
    write("file.md", "f");
    write(".git/config", "[core]");
    write(".corvane/trash/x.md", "x");
    // The helper writes below "vault/", so the leading ".." puts this file in the sibling folder,
    // outside the root.
    write("../outside/secret.md", "secret");
    link("link-inside", "notes");
    // A relative target counts from the folder holding the link, so ".." inside notes means the
    // vault root.
    link("notes/link-up", "..");
    link("link-outside", outside());
    // A symbolic link may be created before its target exists; here the target never appears.
    link("link-dangling", "missing-target");
    link("link-git", ".git");
    link("link-file", "file.md");
    link("link-escape-relative", "../outside/secret.md");
  }
};

TEST_F(ResolutionTest, ResolvesPathsAndLinksThatStayInside) {
  struct Case {
    std::string_view relative;
    // Decides whether a link in the last position is replaced by its target or answered as itself.
    // Links earlier in the path are followed either way.
    bool follow_final_link;
    std::string expected;  // relative to the root
  };
  // The same link appears with both settings: "link-inside" gives notes when followed and its own
  // location when not. With the flag off, even the outside and dangling links resolve, since the
  // entry itself lies in the vault. "link-git/config" is accepted too, because hidden folders are
  // a separate check.
  const Case cases[] = {
      {"", true, ""},
      {"notes/a.md", true, "notes/a.md"},
      {"link-inside/a.md", true, "notes/a.md"},
      {"link-inside", true, "notes"},
      {"link-inside", false, "link-inside"},
      {"notes/link-up/file.md", true, "file.md"},
      {"link-outside", false, "link-outside"},
      {"link-dangling", false, "link-dangling"},
      {"link-file", true, "file.md"},
      {"link-git/config", true, ".git/config"},
      // The first missing segment and everything after it continue lexically.
      {"missing/deeper/c.md", true, "missing/deeper/c.md"},
      {"notes/new.md", true, "notes/new.md"},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_in_vault(root(), c.relative, c.follow_final_link);
    ASSERT_TRUE(resolved.has_value()) << c.relative << ": " << resolved.error().diagnostic_text();
    // The empty case needs root() itself: appending an empty path would add a trailing separator,
    // and the two paths would then compare unequal.
    EXPECT_EQ(*resolved, c.expected.empty() ? root() : at(c.expected)) << c.relative;
  }
}

TEST_F(ResolutionTest, RefusesEscapesDanglingLinksAndFilesUsedAsFolders) {
  struct Case {
    std::string_view relative;
    bool follow_final_link;
    VaultErrorCode code;
    std::string_view message;
  };
  // The rows with the flag off still fail, because their link is not the last segment and must be
  // followed to reach x.md or secret.md. A file used as a folder is refused both directly and
  // through a link.
  const Case cases[] = {
      {"link-outside", true, VaultErrorCode::outside_vault, "Link resolves outside the vault"},
      {"link-outside/secret.md", false, VaultErrorCode::outside_vault, "Link resolves outside the vault"},
      {"link-escape-relative", true, VaultErrorCode::outside_vault, "Link resolves outside the vault"},
      {"link-dangling", true, VaultErrorCode::not_found, "Dangling link"},
      {"link-dangling/x.md", false, VaultErrorCode::not_found, "Dangling link"},
      {"file.md/x.md", true, VaultErrorCode::not_a_dir, "A path segment is not a directory"},
      {"link-file/x.md", true, VaultErrorCode::not_a_dir, "A path segment is not a directory"},
      {"../outside/secret.md", true, VaultErrorCode::outside_vault, "Path escapes the vault"},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_in_vault(root(), c.relative, c.follow_final_link);
    ASSERT_FALSE(resolved.has_value()) << c.relative;
    // The error names the path as it was asked for, not the location a link led to.
    EXPECT_EQ(resolved.error(), VaultError(c.code, std::string(c.message), c.relative)) << c.relative;
  }
}

TEST_F(ResolutionTest, CheckedResolutionRefusesHiddenFoldersWhateverLeadsThere) {
  // Mixes names that are hidden as written with links that only turn out to be hidden once
  // resolved. node_modules/x.js does not exist in the fixture, so the refusal cannot depend on the
  // folder being there.
  for (const auto relative : {".git/config", ".git", "link-git", "link-git/config", "node_modules/x.js"}) {
    const auto resolved = resolve_for_write(root(), relative);
    ASSERT_FALSE(resolved.has_value()) << relative;
    EXPECT_EQ(resolved.error(), VaultError(VaultErrorCode::permission, std::string(kHidden), relative)) << relative;
  }
  EXPECT_EQ(resolve_for_write(root(), ".corvane/trash/x.md").value(), at(".corvane/trash/x.md"));
  EXPECT_EQ(resolve_for_write(root(), "link-inside/a.md").value(), at("notes/a.md"));
}

TEST_F(ResolutionTest, RealLocationCheckJudgesAFinalLinkByItsFolderWhenNotFollowing) {
  // The link itself sits at the top of the vault, so moving it is allowed;
  // following it lands in .git.
  EXPECT_TRUE(check_hidden_top_level(root(), at("link-git"), "link-git", false).has_value());
  EXPECT_FALSE(check_hidden_top_level(root(), at("link-git"), "link-git", true).has_value());
  // A missing path is judged by its nearest existing ancestor.
  EXPECT_FALSE(check_hidden_top_level(root(), at("link-git/new/deeper.md"), "x", true).has_value());
  EXPECT_TRUE(check_hidden_top_level(root(), at("notes/new/deeper.md"), "x", true).has_value());
}

TEST(ResolutionCaseTest, ALinkIntoASiblingDifferingOnlyInCaseIsOutside) {
  testing::TempDir temp;
  // The two folders differ only in letter case, so this test needs a file system that keeps them
  // apart; elsewhere both calls would name one folder.
  std::filesystem::create_directories(temp / "x/Vault");
  std::filesystem::create_directories(temp / "x/vault/inner");
  std::filesystem::create_symlink(temp / "x/vault/inner", temp / "x/Vault/sneaky");
  const auto root = canonical_vault_dir(temp / "x/Vault").value();
  const auto resolved = resolve_in_vault(root, "sneaky", true);
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().code, VaultErrorCode::outside_vault);
}

}  // namespace
}  // namespace corvane
