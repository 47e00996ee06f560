#pragma once

// The embedded web assets: brotli-compressed files looked up by key ("/index.html",
// "/assets/index-1a2b3c4d.js") through a perfect hash built when the program is
// built, so a lookup allocates nothing and searches nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct AssetEntry {
  std::string_view key;
  std::uint32_t offset = 0;  // of the compressed bytes in the blob
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;  // uncompressed
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::uint32_t> displacements;  // one per first-level bucket
  std::span<const std::int32_t> slots;           // entry index, or -1
  std::string_view blob;                         // all compressed bytes

  // The entry stored under exactly `key`, if any.
  const AssetEntry* find(std::string_view key) const;
};

// The hash both levels use: FNV-1a over the key, seeded.
constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t hash = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  hash ^= hash >> 29;  // FNV's low bits mix poorly; fold the high ones in
  return hash;
}

// A perfect hash over `keys`: displacements per bucket and the slot table.
struct PerfectHash {
  std::vector<std::uint32_t> displacements;
  std::vector<std::int32_t> slots;
};
PerfectHash build_perfect_hash(std::span<const std::string_view> keys);

// The key an address path selects, and the keys tried after it when it is not
// embedded: the key, the key with ".html", the key with "/index.html", then
// "/index.html" itself.
std::vector<std::string> asset_key_candidates(std::string_view address_path);

// The entry that answers `address_path` along that chain; nothing only when
// even "/index.html" is missing.
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view address_path);

// The content type for a key, by its extension.
std::string_view asset_content_type(std::string_view key);

// The uncompressed bytes of an entry; fails when the stored bytes are damaged.
std::expected<std::string, std::string> asset_bytes(const AssetTable& table, const AssetEntry& entry);

}  // namespace corvane
