/*
 * Finds embedded files by key through a precomputed perfect hash and unpacks them with Brotli.
 * build_perfect_hash makes the displacements and slots that AssetTable::find reads, so both must
 * use asset_key_hash in the same way. resolve_asset turns an address path into an entry by trying
 * the keys from asset_key_candidates in order; asset_bytes decompresses such an entry, and
 * asset_content_type derives the media type from its key.
 */
#include "lib/asset_table.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>

#include <brotli/decode.h>

namespace corvane {

namespace {

// Buckets hold about four keys; slots are twice the keys, so every bucket
// finds free slots after a few displacements.
constexpr std::size_t kKeysPerBucket = 4;
constexpr std::size_t kSlotsPerKey = 2;
constexpr std::uint32_t kMaxDisplacement = 1u << 20;

// Ten keys give 10 / 4 + 1 = 3 buckets, and 20 slots by kSlotsPerKey.
std::size_t bucket_count(std::size_t keys) { return std::max<std::size_t>(1, keys / kKeysPerBucket + 1); }

}  // namespace

const AssetEntry* AssetTable::find(std::string_view key) const {
  // An empty table would otherwise lead to a remainder by zero below.
  if (entries.empty() || displacements.empty() || slots.empty()) return nullptr;
  const auto bucket = asset_key_hash(key, 0) % displacements.size();
  const auto slot = asset_key_hash(key, displacements[bucket]) % slots.size();
  const auto index = slots[slot];
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return nullptr;
  const AssetEntry& entry = entries[static_cast<std::size_t>(index)];
  // Any text hashes to some slot, so an unknown key can land on another key's entry; only this
  // comparison tells them apart.
  return entry.key == key ? &entry : nullptr;
}

PerfectHash build_perfect_hash(std::span<const std::string_view> keys) {
  PerfectHash result;
  result.displacements.assign(bucket_count(keys.size()), 0);
  result.slots.assign(std::max<std::size_t>(1, keys.size() * kSlotsPerKey), -1);

  std::vector<std::vector<std::size_t>> buckets(result.displacements.size());
  for (std::size_t i = 0; i < keys.size(); ++i) buckets[asset_key_hash(keys[i], 0) % buckets.size()].push_back(i);
  std::vector<std::size_t> order(buckets.size());
  std::iota(order.begin(), order.end(), 0);
  // Fullest buckets first, while most slots are still free.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  for (const auto bucket : order) {
    if (buckets[bucket].empty()) continue;
    // Tries displacements until all keys of the bucket land on free slots. Counting starts at 1,
    // as seed 0 already chose the bucket; empty buckets keep 0, which find can still use.
    for (std::uint32_t displacement = 1;; ++displacement) {
      // Two equal keys hash alike under every displacement and can never fit, so a duplicate ends
      // here after 1,048,575 tries.
      if (displacement == kMaxDisplacement) throw std::runtime_error("no perfect hash for the asset keys");
      std::vector<std::size_t> chosen;
      bool fits = true;
      for (const auto key : buckets[bucket]) {
        const auto slot = asset_key_hash(keys[key], displacement) % result.slots.size();
        // `chosen` catches two keys of this bucket meeting in one slot, since nothing is written
        // to slots until the whole bucket fits.
        if (result.slots[slot] != -1 || std::ranges::find(chosen, slot) != chosen.end()) {
          fits = false;
          break;
        }
        chosen.push_back(slot);
      }
      if (!fits) continue;
      // The stored number is the position in `keys`, so the table's entries must stand in that
      // same order.
      for (std::size_t k = 0; k < chosen.size(); ++k)
        result.slots[chosen[k]] = static_cast<std::int32_t>(buckets[bucket][k]);
      result.displacements[bucket] = displacement;
      break;
    }
  }
  return result;
}

// `/notes/` gives `/notes/`, `/notes/.html`, `/notes/index.html` and last `/index.html`, so an
// unknown path still ends at the start page.
std::vector<std::string> asset_key_candidates(std::string_view address_path) {
  while (!address_path.empty() && address_path.front() == '/') address_path.remove_prefix(1);
  std::vector<std::string> keys;
  if (address_path.empty()) {
    keys.emplace_back("/index.html");
    return keys;
  }
  const std::string key = "/" + std::string(address_path);
  keys.push_back(key);
  keys.push_back(key + ".html");
  std::string folder = key;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  keys.push_back(folder + "/index.html");
  keys.emplace_back("/index.html");
  return keys;
}

const AssetEntry* resolve_asset(const AssetTable& table, std::string_view address_path) {
  for (const auto& key : asset_key_candidates(address_path)) {
    if (const auto* entry = table.find(key)) return entry;
  }
  return nullptr;
}

std::string_view asset_content_type(std::string_view key) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr std::array<Type, 17> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  }};
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // In `/v1.2/readme` the last dot belongs to a folder, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const auto extension = key.substr(dot);
  for (const auto& type : kTypes) {
    // Only the key's side is lower-cased, so kTypes must stay in lower case. Lengths count too:
    // `.PNG` matches `.png`, but `.woff2` does not match `.woff`.
    if (std::ranges::equal(extension, type.extension,
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return type.content_type;
  }
  return "application/octet-stream";
}

std::expected<std::string, std::string> asset_bytes(const AssetTable& table, const AssetEntry& entry) {
  // Checked first because the decoder reads straight from the blob's memory.
  if (static_cast<std::size_t>(entry.offset) + entry.compressed_size > table.blob.size())
    return std::unexpected("the embedded asset " + std::string(entry.key) + " lies outside the asset data");
  std::string output(entry.size, '\0');
  // Goes in as the capacity and comes back as the number of bytes written. Data longer than
  // entry.size fails to decode, shorter data succeeds with a smaller count; both are refused
  // below.
  std::size_t decoded = output.size();
  const auto result = BrotliDecoderDecompress(entry.compressed_size,
                                              reinterpret_cast<const std::uint8_t*>(table.blob.data() + entry.offset),
                                              &decoded, reinterpret_cast<std::uint8_t*>(output.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
    return std::unexpected("the embedded asset " + std::string(entry.key) + " is damaged");
  return output;
}

}  // namespace corvane
