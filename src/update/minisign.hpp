#pragma once

// Package signatures in minisign's format, checked with libsodium. Only the
// prehashed form is accepted: Ed25519 over the BLAKE2b-512 hash of the file,
// which is hashed as it streams from disk, plus the global signature over the
// signature and its trusted comment. The key is the public-key file of
// minisign in base64 (the build setting), the signature the .minisig text in
// base64 (the manifest's `signature`).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::update {

inline constexpr std::size_t kMinisignKeyIdBytes = 8;
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;
/// The length of a built-in key: base64 of minisign's public-key file.
inline constexpr std::size_t kPublicKeySettingChars = 152;

struct MinisignPublicKey {
  std::array<std::uint8_t, kMinisignKeyIdBytes> key_id{};
  std::array<std::uint8_t, kEd25519PublicKeyBytes> key{};
};

struct MinisignSignature {
  std::array<std::uint8_t, 2> algorithm{};
  std::array<std::uint8_t, kMinisignKeyIdBytes> key_id{};
  std::array<std::uint8_t, kEd25519SignatureBytes> signature{};
  std::string trusted_comment;  // without its "trusted comment: " label
  std::array<std::uint8_t, kEd25519SignatureBytes> global_signature{};
};

/// The key of the build setting: base64 of minisign's public-key file (two
/// lines, the second the "Ed" key in base64). Fails with a text saying why.
std::expected<MinisignPublicKey, std::string> parse_public_key_setting(std::string_view base64_text);

/// The manifest's signature: base64 of a .minisig text. Fails with a text.
std::expected<MinisignSignature, std::string> parse_signature_setting(std::string_view base64_text);

/// Checks the file open at `fd` (read from its start with pread, in small chunks)
/// against `signature` and `key`: prehashed algorithm, equal key ids, the
/// file signature and the global signature. Fails with a text.
std::expected<void, std::string> verify_file(int fd, const MinisignSignature& signature, const MinisignPublicKey& key);

/// Standard base64 with padding; none for anything else.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace corvane::update
