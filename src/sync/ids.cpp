/*
 * Draws random identifiers and checks their form; device ids reuse the vault id generator and
 * differ only in the first letter, so they fail the vault id check.
 */
#include "sync/ids.hpp"

#include <array>
#include <cstdint>

namespace corvane::sync {

namespace {

// Two digits per byte plus the "v" give 2 * 8 + 1 = 17, which must stay equal to kVaultIdLength.
constexpr std::size_t kVaultIdRandomBytes = 8;

bool is_lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool is_valid_vault_id(std::string_view text) {
  // The length test comes first, so front() never runs on empty text.
  if (text.size() != kVaultIdLength || text.front() != 'v') return false;
  for (char c : text.substr(1)) {
    if (!is_lower_hex_digit(c)) return false;
  }
  return true;
}

std::string new_vault_id(RandomSource& random) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<std::uint8_t, kVaultIdRandomBytes> bytes{};
  random.fill(bytes);
  std::string id = "v";
  for (std::uint8_t byte : bytes) {
    // High half first: byte 0x3f becomes "3f".
    id.push_back(kDigits[byte >> 4]);
    id.push_back(kDigits[byte & 0x0f]);
  }
  return id;
}

std::string new_device_id(RandomSource& random) { return "d" + new_vault_id(random).substr(1); }

}  // namespace corvane::sync
