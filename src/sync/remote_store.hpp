#pragma once

// The cloud as the sync engine sees it: stored objects with an opaque id,
// string properties and bytes, listed by vault. Google Drive's application-data
// space implements it; tests use an in-memory one.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/drive_types.hpp"

namespace corvane::sync {

/// The bytes of a stored file and the entity tag of that version, when the
/// store sent one.
struct RemoteContent {
  std::string bytes;
  std::optional<std::string> etag;
};

/// Property pairs written with a new file, in the order given.
using RemoteProperties = std::vector<std::pair<std::string, std::string>>;

/// The cloud store of a synced vault. Every operation fails with a DriveError.
class RemoteStore {
 public:
  virtual ~RemoteStore() = default;

  /// Every stored file that is not trashed; with `vault_id`, only the files
  /// whose `vault` property equals it.
  virtual std::expected<std::vector<DriveFile>, DriveError> list(std::optional<std::string_view> vault_id) = 0;

  /// The file's bytes and the entity tag of this version.
  virtual std::expected<RemoteContent, DriveError> get(std::string_view id) = 0;

  /// Creates a file and answers it as the store reports it.
  virtual std::expected<DriveFile, DriveError> create(std::string_view name, const RemoteProperties& properties,
                                                      std::string_view bytes) = 0;

  /// Replaces the content of a file, only while its entity tag is still
  /// `expected_etag` (DriveError::Changed otherwise).
  virtual std::expected<void, DriveError> update(std::string_view id, std::string_view bytes,
                                                 std::string_view expected_etag) = 0;

  /// Deletes a file; a file that is already gone counts as deleted.
  virtual std::expected<void, DriveError> remove(std::string_view id) = 0;
};

}  // namespace corvane::sync
