/*
 * Computes the digest that identifies content and checks the form of digests and file ids.
 * sha256_hex writes the same 64 lowercase hex digits that is_valid_digest demands, so digests can
 * be compared as plain strings.
 */
#include "sync/content_ids.hpp"

#include <array>
#include <cstdint>

#include <sodium.h>

namespace corvane::sync {

namespace {

constexpr std::size_t kDigestHexLength = 64;
constexpr std::size_t kMaxFileIdLength = 200;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_file_id_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two digits for each of the 32 bytes plus the closing zero that sodium_bin2hex writes make 65;
  // the returned string leaves the zero out.
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), kDigestHexLength);
}

bool is_valid_digest(std::string_view text) {
  if (text.size() != kDigestHexLength) return false;
  for (const char c : text) {
    if (!is_lower_hex(c)) return false;
  }
  return true;
}

bool is_valid_file_id(std::string_view text) {
  // Checks the form only, not whether such a file exists.
  if (text.empty() || text.size() > kMaxFileIdLength) return false;
  for (const char c : text) {
    if (!is_file_id_character(c)) return false;
  }
  return true;
}

}  // namespace corvane::sync
