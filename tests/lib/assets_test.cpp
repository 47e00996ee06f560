/*
 * Tests how embedded web files are found, unpacked and typed, and what the application context
 * allows the page to do. The asset tests pack a few files into a small table and look paths up in
 * it, following the fallbacks down to the main page. The context tests generate a context from
 * handmade hashes or from no assets, then compare its security policy, window settings and
 * permissions with fixed values.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "lib/app_context.hpp"
#include "lib/asset_table.hpp"

namespace corvane {
namespace {

// A small asset table built the way the build builds the real one.
class SmallTable {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;
  // Packs each file with Brotli and appends it to one blob; its entry notes where the packed bytes
  // start, their length and the unpacked length. The hash comes last, when all keys are known.
  explicit SmallTable(Files files) {
    for (auto& [key, bytes] : files) {
      std::string packed(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      // Works both ways: it goes in as the room available and comes back as the number of bytes
      // written, to which the buffer is then cut.
      std::size_t size = packed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                            reinterpret_cast<uint8_t*>(packed.data()));
      packed.resize(size);
      keys_.push_back(key);
      // The key stays empty for now. keys_ is still growing and may move its strings, which would
      // leave earlier views pointing at freed memory.
      entries_.push_back({{},
                          static_cast<std::uint32_t>(blob_.size()),
                          static_cast<std::uint32_t>(size),
                          static_cast<std::uint32_t>(bytes.size())});
      // Appended only after the entry has taken blob_.size() as its offset. With packed files of
      // 30 and 10 bytes, the entries start at 0 and 30.
      blob_ += packed;
    }
    // From here on keys_ no longer changes, so views into its strings stay valid as long as this
    // object does.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries_[i].key = keys_[i];
      views_.push_back(keys_[i]);
    }
    // A perfect hash is fitted to one fixed set of keys, so it has to be built over all of them at
    // once.
    hash_ = build_perfect_hash(views_);
  }
  AssetTable table() const { return AssetTable{entries_, hash_.displacements, hash_.slots, blob_}; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::string_view> views_;
  std::vector<AssetEntry> entries_;
  std::string blob_;
  PerfectHash hash_;
};

// Turns the lookup into text, so a failed comparison prints the key that was served and a null
// result needs no separate check.
std::string served_key(const AssetTable& table, std::string_view path) {
  const auto* entry = resolve_asset(table, path);
  return entry ? std::string(entry->key) : "<not found>";
}

TEST(EmbeddedAssets, FallbackChainEndsAtThePage) {
  SmallTable files({{"/index.html", "<!doctype html><title>Corvane</title>"},
                    {"/favicon.svg", "<svg/>"},
                    {"/assets/index-1a2b3c4d.js", "console.log(1)"},
                    {"/about.html", "about"},
                    {"/docs/index.html", "docs"}});
  const auto table = files.table();
  struct Case {
    std::string path;
    std::string key;
  };
  // Traced for /docs: there is no key /docs and none named /docs.html, so /docs/index.html is
  // served. The path with .. is just another key that isn't there and ends at the page; no folder
  // is walked.
  const std::vector<Case> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/favicon.svg", "/favicon.svg"},
      {"/assets/index-1a2b3c4d.js", "/assets/index-1a2b3c4d.js"},
      {"/about", "/about.html"},      // then ".html"
      {"/docs", "/docs/index.html"},  // then "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/assets/missing-00000000.js", "/index.html"},  // finally the page
      {"/ASSETS/index-1a2b3c4d.js", "/index.html"},    // keys are exact bytes
      {"/../etc/passwd", "/index.html"},
  };
  for (const auto& entry : cases) EXPECT_EQ(served_key(table, entry.path), entry.key) << entry.path;

  const auto* page = resolve_asset(table, "/anything");
  ASSERT_NE(page, nullptr);
  // Compares the unpacked text, so the offset and both sizes in the entry have to be right too.
  EXPECT_EQ(asset_bytes(table, *page).value(), "<!doctype html><title>Corvane</title>");
}

TEST(EmbeddedAssets, WithoutThePageAMissingFileIsNotFound) {
  SmallTable files(SmallTable::Files{{"/favicon.svg", "<svg/>"}});
  // The last fallback is itself a lookup of /index.html; when that key is absent the result is
  // null, which callers must handle.
  EXPECT_EQ(resolve_asset(files.table(), "/nothing"), nullptr);
  EXPECT_NE(resolve_asset(files.table(), "/favicon.svg"), nullptr);
}

TEST(EmbeddedAssets, PerfectHashFindsEveryKeyOfALargeBuild) {
  std::vector<std::pair<std::string, std::string>> files;
  // The keys differ only in their number, and 300 of them make collisions certain to need
  // resolving if the hash is to give each its own slot.
  for (int i = 0; i < 300; ++i) files.emplace_back("/assets/chunk" + std::to_string(i) + "-0f0f0f0f.js", "x");
  SmallTable built(files);
  const auto table = built.table();
  for (const auto& [key, bytes] : files) {
    const auto* entry = table.find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->key, key);
  }
  // A perfect hash sends even an unknown string to some slot, so find has to compare the stored
  // key before it answers. chunk299 is the last one added.
  EXPECT_EQ(table.find("/assets/chunk300-0f0f0f0f.js"), nullptr);
}

TEST(EmbeddedAssets, DamagedBytesAreReportedNotServed) {
  SmallTable files(SmallTable::Files{{"/index.html", std::string(1000, 'a')}});
  auto table = files.table();
  // The replacement is as long as the real blob, so offset and size still fit. The failure then
  // comes from decoding and not from a range check.
  const std::string broken(table.blob.size(), '\x7f');
  table.blob = broken;
  const auto* page = table.find("/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(asset_bytes(table, *page));
}

TEST(EmbeddedAssets, ContentTypesFollowTheExtension) {
  EXPECT_EQ(asset_content_type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(asset_content_type("/assets/a-1.js"), "text/javascript; charset=utf-8");
  // Extensions match in any letter case, unlike the keys above, which are exact bytes.
  EXPECT_EQ(asset_content_type("/assets/a-1.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(asset_content_type("/assets/geist-1.woff2"), "font/woff2");
  EXPECT_EQ(asset_content_type("/assets/geist-1.woff"), "font/woff");
  EXPECT_EQ(asset_content_type("/assets/serif-1.ttf"), "font/ttf");
  EXPECT_EQ(asset_content_type("/favicon.svg"), "image/svg+xml");
  // The only dot is in a folder name. Searching the whole path for the last dot would take
  // d/noextension as the extension.
  EXPECT_EQ(asset_content_type("/assets.d/noextension"), "application/octet-stream");
}

TEST(ApplicationContext, PolicyListsTheDirectivesInOrderWithEveryScriptHash) {
  // The hashes are placeholders that must reach the policy unchanged: first those shared by all
  // pages, then those of the requested page.
  const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  const std::string_view page_hashes[] = {"'sha256-PAGE='"};
  const PageHashes pages[] = {{"/index.html", page_hashes}};
  const auto context = generate_app_context(EmbeddedAssets{AssetTable{}, hashes, pages});
  EXPECT_EQ(context.content_security_policy("/index.html"),
            "default-src 'self'; "
            "script-src 'self' 'sha256-AAA=' 'sha256-BBB=' 'sha256-PAGE='; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: http://asset.localhost blob: data:; "
            "media-src 'self' asset: http://asset.localhost blob:; "
            "font-src 'self' data:; "
            "connect-src ipc: http://ipc.localhost; "
            "object-src 'none'; "
            "frame-src 'self' blob: asset: http://asset.localhost https://asset.localhost "
            "https://www.youtube-nocookie.com https://player.vimeo.com; "
            "worker-src 'self' blob:; "
            "base-uri 'self'; "
            "form-action 'none'");
  // Another page does not get the per-page hashes of this one.
  EXPECT_EQ(context.content_security_policy("/other.html").find("PAGE"), std::string::npos);
}

TEST(ApplicationContext, MainWindowAndItsNineOperations) {
  const auto context = generate_app_context(EmbeddedAssets{});
  EXPECT_EQ(context.identity.product_name, "Corvane");
  EXPECT_EQ(context.identity.version, "0.2.0");
  EXPECT_EQ(context.identity.identifier, "app.corvane.desktop");
  const auto* main = context.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->created_by_shell);
  // The tuples compare width, height, minimum width and minimum height in one step, in that order.
  EXPECT_EQ(std::tie(main->width, main->height, main->min_width, main->min_height),
            std::make_tuple(1280, 820, 480, 640));
  EXPECT_FALSE(main->decorations);
  EXPECT_TRUE(main->resizable);
  // The exact count makes the test fail when a permission is added, even one that the refusals
  // below don't name.
  EXPECT_EQ(context.permissions.size(), 9u);
  EXPECT_TRUE(context.permits("main", "event", "listen"));
  EXPECT_TRUE(context.permits("main", "window", "start_dragging"));
  EXPECT_FALSE(context.permits("other", "event", "listen"));
  // window and event each have a permitted operation above, yet set_size and emit are refused: a
  // grant covers one operation, not the whole plugin.
  for (const auto& [plugin, operation] : std::vector<std::pair<std::string, std::string>>{{"dialog", "open"},
                                                                                          {"notification", "notify"},
                                                                                          {"shell", "open"},
                                                                                          {"updater", "check"},
                                                                                          {"fs", "read_file"},
                                                                                          {"window", "set_size"},
                                                                                          {"event", "emit"}})
    EXPECT_FALSE(context.permits("main", plugin, operation)) << plugin << "." << operation;
}

}  // namespace
}  // namespace corvane
