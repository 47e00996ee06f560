#pragma once

// The files of a vault's cloud copy: one manifest and one blob per distinct
// content, told apart by their application properties; and the operations
// that move content in and out of blobs and remove blobs nothing names.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/drive_types.hpp"
#include "sync/engine_error.hpp"
#include "sync/manifest.hpp"
#include "sync/remote_store.hpp"

namespace corvane::sync {

/// Digest to blob file id: what the cloud copy holds already.
using BlobIndex = std::map<std::string, std::string>;

/// The name of a vault's manifest file.
std::string manifest_file_name(std::string_view sync_vault_id);

/// The properties of a vault's manifest file.
RemoteProperties manifest_file_properties(std::string_view sync_vault_id);

/// The file's `corvane` property is "manifest".
bool is_manifest_file(const DriveFile& file);

/// The file's `corvane` property is "blob".
bool is_blob_file(const DriveFile& file);

/// The file's `sha256` property when it is a well-formed digest.
std::optional<std::string> blob_sha256_property(const DriveFile& file);

/// What `upload_blob` did: the blob id holding the content, or nothing when
/// the local file could not be read or no longer has the expected content.
using UploadResult = std::optional<std::string>;

/// Makes sure the cloud holds the content `expected_sha256` of the vault file
/// `path`: answers the blob that has it already, or reads the file, checks its
/// digest and uploads it as a new blob (added to `index`).
std::expected<UploadResult, DriveError> upload_blob(RemoteStore& remote, const std::filesystem::path& vault_root,
                                                    std::string_view sync_vault_id, BlobIndex& index,
                                                    std::string_view path, std::string_view expected_sha256);

/// The content an entry names, checked against its digest.
std::expected<std::string, EngineError> fetch_blob(RemoteStore& remote, const RemoteEntry& entry);

/// Blobs older than this that no manifest entry names are deleted.
inline constexpr std::uint64_t kOrphanBlobGraceMs = 86'400'000;

/// Deletes the listed blobs that no entry of `manifest` names and that were
/// created more than a day before `now_ms`. Failures are ignored.
void purge_orphan_blobs(RemoteStore& remote, const Manifest& manifest, const std::vector<DriveFile>& listed_blobs,
                        std::uint64_t now_ms);

}  // namespace corvane::sync
