#pragma once

// The cloud manifest of a synced vault: which content each vault path has in
// the cloud copy now, which devices wrote it, and its write generation. Read
// strictly (`check_manifest`) and written in one fixed layout
// (`serialize_manifest`), so every device reads what every other wrote.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::sync {

/// The only manifest format version this program writes and reads.
inline constexpr std::uint32_t kManifestVersion = 1;

/// The cloud state of one vault path: live content (a digest and the blob
/// holding it) or a tombstone (`deleted`).
struct RemoteEntry {
  std::optional<std::string> sha256;
  std::uint64_t size = 0;
  std::optional<std::string> blob;
  bool deleted = false;
  std::uint64_t at_ms = 0;
  std::string device;

  /// Whether the entry names content the cloud holds.
  bool has_content() const { return !deleted && sha256.has_value() && blob.has_value(); }

  bool operator==(const RemoteEntry&) const = default;
};

/// The manifest. Maps are keyed and written in byte order.
struct Manifest {
  std::uint32_t version = kManifestVersion;
  std::string vault_id;
  std::string name;
  std::uint64_t generation = 0;
  std::string nonce;
  std::uint64_t updated_ms = 0;
  std::map<std::string, std::string> devices;
  std::map<std::string, RemoteEntry> files;

  bool operator==(const Manifest&) const = default;
};

/// A live entry written by this device.
RemoteEntry new_remote_entry(std::string sha256, std::uint64_t size, std::string blob, std::uint64_t at_ms,
                             std::string device);

/// A tombstone written by this device.
RemoteEntry new_tombstone(std::uint64_t at_ms, std::string device);

/// The manifest as JSON with two-space indentation and no trailing newline.
std::string serialize_manifest(const Manifest& manifest);

/// Reads a manifest and accepts it for the vault `sync_vault_id`: answers the
/// user's text when it is unreadable, of another version or of another vault.
/// Entries this program never syncs, and live entries without a well-formed
/// digest or blob id, are dropped.
std::expected<Manifest, std::string> check_manifest(std::string_view bytes, std::string_view sync_vault_id);

}  // namespace corvane::sync
