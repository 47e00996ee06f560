/*
 * Names, tags and moves the files of a vault's cloud copy, with content identified by its SHA-256
 * digest. The digest is checked in both directions: on the local bytes before an upload and on the
 * received bytes after a download. Uploads share a BlobIndex that the caller owns and that grows
 * with each new blob, so equal content is created once per index.
 */
#include "sync/cloud_files.hpp"

#include <set>

#include "base/try.hpp"
#include "sync/content_ids.hpp"
#include "vault/atomic_write.hpp"
#include "vault/file_ops.hpp"

namespace corvane::sync {

namespace {

constexpr std::string_view kKindProperty = "corvane";
constexpr std::string_view kVaultProperty = "vault";
constexpr std::string_view kDigestProperty = "sha256";

}  // namespace

std::string manifest_file_name(std::string_view sync_vault_id) {
  return "corvane-" + std::string(sync_vault_id) + ".manifest.json";
}

RemoteProperties manifest_file_properties(std::string_view sync_vault_id) {
  return {{std::string(kKindProperty), "manifest"}, {std::string(kVaultProperty), std::string(sync_vault_id)}};
}

bool is_manifest_file(const DriveFile& file) { return file.property(kKindProperty) == "manifest"; }

bool is_blob_file(const DriveFile& file) { return file.property(kKindProperty) == "blob"; }

std::optional<std::string> blob_sha256_property(const DriveFile& file) {
  const auto digest = file.property(kDigestProperty);
  if (!digest || !is_valid_digest(*digest)) return std::nullopt;
  return std::string(*digest);
}

std::expected<UploadResult, DriveError> upload_blob(RemoteStore& remote, const std::filesystem::path& vault_root,
                                                    std::string_view sync_vault_id, BlobIndex& index,
                                                    std::string_view path, std::string_view expected_sha256) {
  // The digest alone decides here: when the index knows it, the local file is not read at all,
  // even if it has changed or gone.
  if (const auto known = index.find(std::string(expected_sha256)); known != index.end()) return known->second;
  const auto bytes = read_file_limited(vault_root, path, kMaxVaultFileBytes);
  if (!bytes) return UploadResult{};
  // The file may have been edited since its digest was taken. The empty result keeps this apart
  // from a DriveError.
  if (sha256_hex(*bytes) != expected_sha256) return UploadResult{};
  const std::string digest(expected_sha256);
  RemoteProperties properties{{std::string(kKindProperty), "blob"},
                              {std::string(kVaultProperty), std::string(sync_vault_id)},
                              {std::string(kDigestProperty), digest}};
  auto created = TRY(remote.create("corvane-" + std::string(sync_vault_id) + ".blob." + digest, properties, *bytes));
  // Reached only after a successful create, so a failed upload leaves no entry pointing at a
  // missing blob.
  index[digest] = created.id;
  return created.id;
}

std::expected<std::string, EngineError> fetch_blob(RemoteStore& remote, const RemoteEntry& entry) {
  if (!entry.blob) return std::unexpected(EngineError::message("entry without content"));
  auto content = remote.get(*entry.blob);
  if (!content) return std::unexpected(EngineError::remote(content.error()));
  if (!entry.sha256 || sha256_hex(content->bytes) != *entry.sha256) {
    return std::unexpected(EngineError::message("a synced file arrived damaged; it will be fetched again"));
  }
  return std::move(content->bytes);
}

void purge_orphan_blobs(RemoteStore& remote, const Manifest& manifest, const std::vector<DriveFile>& listed_blobs,
                        std::uint64_t now_ms) {
  // The set holds views into the manifest's own strings, which must stay unchanged until the loop
  // below ends.
  std::set<std::string_view> named;
  for (const auto& [path, entry] : manifest.files) {
    if (entry.blob) named.insert(*entry.blob);
  }
  for (const DriveFile& blob : listed_blobs) {
    if (named.contains(blob.id)) continue;
    // The subtraction is unsigned: a blob stamped later than now_ms would wrap to a huge age and
    // be deleted, so it counts as age 0.
    const std::uint64_t age = now_ms > blob.created_ms ? now_ms - blob.created_ms : 0;
    if (age > kOrphanBlobGraceMs) (void)remote.remove(blob.id);
  }
}

}  // namespace corvane::sync
