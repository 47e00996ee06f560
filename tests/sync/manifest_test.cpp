/*
 * Pins how a sync manifest is read, filtered and written, together with the digest and the path
 * rules it relies on. Most cases build JSON text around a fixed vault id and pass it to the
 * reader, which either refuses the whole manifest with a text or returns it without the entries it
 * cannot use. The writer is compared character by character and then read back, so both directions
 * must agree. The last test covers the path rule by itself, under two scopes.
 */
#include "sync/manifest.hpp"

#include <string>

#include <gtest/gtest.h>

#include "sync/content_ids.hpp"
#include "sync/syncable_path.hpp"

namespace corvane::sync {
namespace {

const std::string kVault = "v0123456789abcdef";
const std::string kDigestA(64, 'a');
const std::string kDigestB = sha256_hex("hello");

// A manifest text around the given `files` members (and optional extra members).
std::string manifest_with(const std::string& files, const std::string& extra = "") {
  // `extra` lands before "files" and must end with its own comma. As "name" is already written at
  // that point, passing another "name" in `extra` produces a duplicate member, which the refusal
  // cases use.
  return R"({"version":1,"vaultId":")" + kVault + R"(","name":"Notes","generation":3,"nonce":"n","updatedMs":5,)" +
         extra + R"("files":{)" + files + "}}";
}

// The empty input has a digest of its own, so an empty file is hashed like any other and needs no
// special value.
TEST(Sha256, DigestsAreLowerCaseHex) {
  EXPECT_EQ(sha256_hex("hello"), "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(CheckManifest, RefusesUnusableManifestsWithTheirTexts) {
  struct Case {
    std::string bytes;
    std::string starts_with;
  };
  // Each row breaks one thing: "files" is absent in the first, members repeat at the top level and
  // inside an entry, and sizes are negative, fractional or 18446744073709551616, which is one more
  // than 64 unsigned bits can hold. The 100,000 nested arrays must come back as an error and not
  // exhaust the stack. A newer version gets its own text even though its vault id does not match
  // either, so the version is judged before the vault.
  const Case cases[] = {
      {R"({"version":1,"vaultId":")" + kVault + R"(","name":"N","generation":0,"nonce":"","updatedMs":0})",
       "the sync manifest is unreadable: "},
      {"not json", "the sync manifest is unreadable: "},
      {manifest_with("", R"("name":"again",)"), "the sync manifest is unreadable: "},
      {manifest_with(R"("a.md":{"size":1,"size":2})"), "the sync manifest is unreadable: "},
      {manifest_with(R"("a.md":{"size":-1})"), "the sync manifest is unreadable: "},
      {manifest_with(R"("a.md":{"size":18446744073709551616})"), "the sync manifest is unreadable: "},
      {manifest_with(R"("a.md":{"size":1.5})"), "the sync manifest is unreadable: "},
      {manifest_with(R"("a.md":{"deleted":"yes"})"), "the sync manifest is unreadable: "},
      {manifest_with("", R"("devices":{"d1":7},)"), "the sync manifest is unreadable: "},
      {std::string(100'000, '[') + std::string(100'000, ']'), "the sync manifest is unreadable: "},
      {R"({"version":2,"vaultId":"x","name":"N","generation":0,"nonce":"","updatedMs":0,"files":{}})",
       "the sync manifest has version 2 (this Corvane understands 1); update Corvane"},
      {R"({"version":1,"vaultId":"v1111111111111111","name":"N","generation":0,"nonce":"","updatedMs":0,"files":{}})",
       "the sync manifest belongs to another vault"},
  };
  for (const auto& c : cases) {
    auto checked = check_manifest(c.bytes, kVault);
    // The nested-array case is 200,000 bytes long, so a failure prints just the start of the
    // input.
    ASSERT_FALSE(checked) << c.bytes.substr(0, 120);
    EXPECT_TRUE(checked.error().starts_with(c.starts_with)) << checked.error();
  }
  // The duplicate-name case names what was wrong.
  EXPECT_NE(check_manifest(manifest_with("", R"("name":"again",)"), kVault).error().find("name"), std::string::npos);
}

TEST(CheckManifest, ReadsFieldsAndDefaults) {
  // "gone.md" carries nothing but its deleted flag, so its other fields show the defaults: no
  // digest, size 0, no blob, time 0 and an empty device. The blob id "b_1-X" shows that underscore
  // and hyphen are accepted.
  const std::string files = R"("a.md":{"sha256":")" + kDigestB +
                            R"(","size":5,"blob":"b_1-X","atMs":9,"device":"d1"},)"
                            R"("gone.md":{"deleted":true})";
  // An unknown member is ignored and not refused, and a manifest without "devices" reads as having
  // none.
  auto checked = check_manifest(manifest_with(files, R"("unknown":[1,2],)"), kVault);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->name, "Notes");
  EXPECT_EQ(checked->generation, 3u);
  EXPECT_TRUE(checked->devices.empty());
  EXPECT_EQ(checked->files.at("a.md"), new_remote_entry(kDigestB, 5, "b_1-X", 9, "d1"));
  EXPECT_EQ(checked->files.at("gone.md"), (RemoteEntry{std::nullopt, 0, std::nullopt, true, 0, ""}));
}

TEST(CheckManifest, DropsEntriesThatAreMalformedOrNeverSynced) {
  // Builds an entry that is not deleted, so a case can spoil the digest or the blob and leave the
  // rest well formed.
  auto live = [](const std::string& digest, const std::string& blob) {
    return R"({"sha256":")" + digest + R"(","size":1,"blob":")" + blob + R"("})";
  };
  // The first six entries have a bad digest or blob; the ones after them have good content under a
  // path that may not be synced, so the path alone must cause the drop. Inside the raw string,
  // "a\\b.md" is JSON for a name with one backslash. "kept.md" sits on the limit with a blob id of
  // 200 characters, where 201 is dropped, and "tomb.md" shows that a deleted entry needs neither
  // digest nor blob.
  const std::string files =
      R"("63.md":)" + live(std::string(63, 'a'), "b") + R"(,"upper.md":)" + live(std::string(64, 'A'), "b") +
      R"(,"empty-blob.md":)" + live(kDigestA, "") + R"(,"long-blob.md":)" + live(kDigestA, std::string(201, 'b')) +
      R"(,"slash-blob.md":)" + live(kDigestA, "a/b") + R"(,"no-blob.md":{"sha256":")" + kDigestA + R"("})" +
      R"(,".corvane/index-cache.json":)" + live(kDigestA, "b") + R"(,"a/../b.md":)" + live(kDigestA, "b") +
      R"(,"/abs.md":)" + live(kDigestA, "b") + R"(,"a\\b.md":)" + live(kDigestA, "b") + R"(,"q?.md":)" +
      live(kDigestA, "b") + R"(,")" + std::string(300, 'x') + R"(.md":)" + live(kDigestA, "b") +
      R"(,".corvane/trash/1/data/a.md":)" + live(kDigestA, "b") + R"(,".git/config":)" + live(kDigestA, "b") +
      R"(,"kept.md":)" + live(kDigestA, std::string(200, 'b')) + R"(,"tomb.md":{"deleted":true,"atMs":4})";
  auto checked = check_manifest(manifest_with(files), kVault);
  // Bad entries must not fail the manifest: the read succeeds and they are simply absent.
  ASSERT_TRUE(checked) << checked.error();
  std::vector<std::string> paths;
  for (const auto& [path, entry] : checked->files) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"kept.md", "tomb.md"}));
}

TEST(SerializeManifest, WritesTheFixedLayout) {
  Manifest manifest;
  manifest.vault_id = kVault;
  manifest.name = "My \"vault\"";
  manifest.generation = 2;
  manifest.nonce = "abc";
  manifest.updated_ms = 1700000000000;
  // "b.md" is inserted before "B.md" but written after it, because names sort by byte value (B is
  // 0x42, b is 0x62). The live entry is written without "deleted", and the tombstone without
  // "sha256" and "blob".
  manifest.files["b.md"] = new_remote_entry(kDigestA, 3, "blob1", 7, "d1");
  manifest.files["B.md"] = new_tombstone(8, "d2");
  const std::string expected =
      "{\n"
      "  \"version\": 1,\n"
      "  \"vaultId\": \"v0123456789abcdef\",\n"
      "  \"name\": \"My \\\"vault\\\"\",\n"
      "  \"generation\": 2,\n"
      "  \"nonce\": \"abc\",\n"
      "  \"updatedMs\": 1700000000000,\n"
      "  \"devices\": {},\n"
      "  \"files\": {\n"
      "    \"B.md\": {\n"
      "      \"size\": 0,\n"
      "      \"deleted\": true,\n"
      "      \"atMs\": 8,\n"
      "      \"device\": \"d2\"\n"
      "    },\n"
      "    \"b.md\": {\n"
      "      \"sha256\": \"" +
      kDigestA +
      "\",\n"
      "      \"size\": 3,\n"
      "      \"blob\": \"blob1\",\n"
      "      \"atMs\": 7,\n"
      "      \"device\": \"d1\"\n"
      "    }\n"
      "  }\n"
      "}";
  EXPECT_EQ(serialize_manifest(manifest), expected);

  // The devices are also added in reverse, to show that they are written sorted whatever the order
  // of insertion.
  manifest.devices["d2"] = "Laptop";
  manifest.devices["d1"] = "Desk";
  auto read = check_manifest(serialize_manifest(manifest), kVault);
  ASSERT_TRUE(read) << read.error();
  // Reading back what was written must give an equal manifest, so a field that only one of the two
  // directions handles fails here.
  EXPECT_EQ(*read, manifest);
  EXPECT_NE(serialize_manifest(manifest).find("  \"devices\": {\n    \"d1\": \"Desk\",\n    \"d2\": \"Laptop\"\n  },"),
            std::string::npos);
}

TEST(SyncablePath, FollowsTheScope) {
  const ScopeOptions all{};
  ScopeOptions no_themes{};
  no_themes.themes = false;
  struct Case {
    const char* path;
    bool all;
    bool no_themes;
  };
  // The two scopes differ only for the file inside the themes folder; the folder name with its
  // trailing slash is refused in both. "Node_Modules" is refused at the top level despite its
  // capitals, while the same folder deeper down is accepted. A ".corvane-tmp-" folder is refused
  // below the top level too, and a hidden note is an ordinary file.
  const Case cases[] = {
      {"notes/a.md", true, true},
      {"notes/.hidden.md", true, true},
      {".corvane/themes/", false, false},
      {".corvane/themes/x.css", true, false},
      {".corvane/snippets/s.css", true, true},
      {".corvane/config.json", true, true},
      {".corvane/bookmarks.json", true, true},
      {".corvane/index-cache.json", false, false},
      {".corvane/trash/1/entry.json", false, false},
      {".corvane", false, false},
      {".git/config", false, false},
      {"Node_Modules/x.js", false, false},
      {"a/node_modules/x.js", true, true},
      {"a/.corvane-tmp-1/x", false, false},
      {"a/../b.md", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_syncable_path(c.path, all), c.all) << c.path;
    EXPECT_EQ(is_syncable_path(c.path, no_themes), c.no_themes) << c.path;
  }
}

}  // namespace
}  // namespace corvane::sync
