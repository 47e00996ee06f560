/*
 * Turns minisign keys and signatures from their base64 settings into fixed-size structs, then
 * checks an open file against them. Both parsers peel an outer base64 layer, split the text inside
 * into lines, and decode a second base64 layer on the lines that carry binary data. Structure is
 * judged while parsing; the signature's algorithm, the key ids and the cryptography are judged in
 * verify_file, which needs the results of both parsers. Failures come back as texts, and libsodium
 * is started on first use.
 */
#include "update/minisign.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>
#include <unistd.h>

namespace corvane::update {

namespace {

constexpr std::string_view kUntrustedLabel = "untrusted comment: ";
constexpr std::string_view kTrustedLabel = "trusted comment: ";
// The two tags differ only in case: a key blob starts with "Ed" even when its signatures are
// prehashed, while such a signature starts with "ED". Comparisons must stay case-sensitive.
constexpr std::string_view kKeyAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";
constexpr std::size_t kHashBytes = 64;            // BLAKE2b-512
constexpr std::size_t kReadChunkBytes = 1 << 17;  // stays in the cache between the copy and the hash
// 2 + 8 + 32 = 42 bytes: tag at 0, key id at 2, key at 10. The signature blob has the same head
// and 64 signature bytes, 74 in all.
constexpr std::size_t kKeyBlobBytes = 2 + kMinisignKeyIdBytes + kEd25519PublicKeyBytes;
constexpr std::size_t kSignatureBlobBytes = 2 + kMinisignKeyIdBytes + kEd25519SignatureBytes;

bool sodium_ready() {
  // sodium_init answers 1 when the library was already started, so only a negative value is a
  // failure. The static makes the first result stand for the rest of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The text's lines, each without its line break ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into the caller's text, which must outlive them. A final line break adds
  // no empty line: "a\nb\n" and "a\nb" both give two, but a blank line in between counts.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this exit, npos + 1 would wrap to 0, nothing would be removed, and the loop would
    // never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Copies exactly N bytes without looking at the length of the source, so callers check the blob's
// size first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, std::string_view bytes) {
  std::memcpy(target.data(), bytes.data(), N);
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready() || text.empty() || text.size() % 4 != 0) return std::nullopt;
  // Four characters carry at most three bytes. "QQ==" reserves 3 and is cut to 1 by the resize
  // below.
  std::string bytes(text.size() / 4 * 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium can succeed after stopping early at a foreign
  // character. Comparing that pointer with the end of the text is what refuses trailing garbage.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

std::expected<MinisignPublicKey, std::string> parse_public_key_setting(std::string_view base64_text) {
  const auto file = decode_base64(base64_text);
  if (!file) return std::unexpected(std::string("the update key is not base64"));
  const auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedLabel)) {
    return std::unexpected(std::string("the update key is not a minisign public key"));
  }
  const auto blob = decode_base64(lines[1]);
  // The exact size makes the fixed offsets below valid: after the first 10 bytes, 32 remain for
  // the key.
  if (!blob || blob->size() != kKeyBlobBytes || std::string_view(*blob).substr(0, 2) != kKeyAlgorithm) {
    return std::unexpected(std::string("the update key is not a minisign Ed25519 key"));
  }
  MinisignPublicKey key;
  copy_into(key.key_id, std::string_view(*blob).substr(2, kMinisignKeyIdBytes));
  copy_into(key.key, std::string_view(*blob).substr(2 + kMinisignKeyIdBytes));
  return key;
}

std::expected<MinisignSignature, std::string> parse_signature_setting(std::string_view base64_text) {
  const auto text = decode_base64(base64_text);
  if (!text) return std::unexpected(std::string("the signature is not base64"));
  const auto lines = lines_of(*text);
  // Four lines: untrusted comment, signature blob, trusted comment, global signature. The
  // untrusted comment is only checked for its label and then dropped.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedLabel) || !lines[2].starts_with(kTrustedLabel)) {
    return std::unexpected(std::string("the signature is not a minisign signature"));
  }
  const auto blob = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  if (!blob || blob->size() != kSignatureBlobBytes || !global || global->size() != kEd25519SignatureBytes) {
    return std::unexpected(std::string("the signature is not a minisign signature"));
  }
  MinisignSignature signature;
  // The tag is stored as found; verify_file decides whether it is accepted.
  copy_into(signature.algorithm, std::string_view(*blob).substr(0, 2));
  copy_into(signature.key_id, std::string_view(*blob).substr(2, kMinisignKeyIdBytes));
  copy_into(signature.signature, std::string_view(*blob).substr(2 + kMinisignKeyIdBytes));
  signature.trusted_comment = std::string(lines[2].substr(kTrustedLabel.size()));
  copy_into(signature.global_signature, *global);
  return signature;
}

std::expected<void, std::string> verify_file(int fd, const MinisignSignature& signature, const MinisignPublicKey& key) {
  if (!sodium_ready()) return std::unexpected(std::string("the signature library could not start"));
  if (std::string_view(reinterpret_cast<const char*>(signature.algorithm.data()), 2) != kPrehashedAlgorithm) {
    return std::unexpected(std::string("the package is not signed in the prehashed form"));
  }
  // Equal ids only show which key was meant. They give a clearer message than a failed signature
  // would, but prove nothing themselves.
  if (signature.key_id != key.key_id) return std::unexpected(std::string("the package is signed with another key"));

  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kHashBytes);
  std::vector<unsigned char> chunk(kReadChunkBytes);
  for (off_t offset = 0;;) {
    // pread takes its own offset, so the descriptor's current position neither matters nor moves.
    // A short read just advances the offset by what arrived, and an interrupted one is repeated at
    // the same place.
    const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(std::string("could not read the download: ") + std::strerror(errno));
    if (got == 0) break;
    crypto_generichash_update(&state, chunk.data(), static_cast<std::size_t>(got));
    offset += got;
  }
  std::array<unsigned char, kHashBytes> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  // The signed message is the 64-byte hash, not the file's contents.
  if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("the package's signature does not match"));
  }
  // The global signature covers the 64 raw signature bytes followed by the trusted comment without
  // label or line break; a 20-byte comment gives an 84-byte message. This ties the comment to this
  // one signature.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return std::unexpected(std::string("the signature's trusted comment does not match"));
  }
  return {};
}

}  // namespace corvane::update
