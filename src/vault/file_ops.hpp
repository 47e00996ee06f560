#pragma once

// The vault's file operations: list, inspect, read, create, move and permanently
// delete files and folders inside an open vault. Every relative path passes the
// path rules and the link-safe resolution before the file system is touched.
// `root` is always the vault's canonical root folder, trusted as it is.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/atomic_write.hpp"
#include "vault/error.hpp"
#include "vault/file_entry.hpp"
#include "vault/file_identity.hpp"

namespace corvane {

/// The most entries one listing answers.
inline constexpr std::size_t kMaxListedEntries = 2'000'000;

/// The entries of folder `dir` (empty: the root), sorted by the UTF-8 bytes of
/// their paths. Links and temporary files are never listed; at the top of a
/// recursive root listing hidden folders are listed but not entered.
std::expected<std::vector<FileEntry>, VaultError> list_dir(const std::filesystem::path& root, std::string_view dir,
                                                           bool recursive);

/// The entry at `path`, or std::nullopt when the path leads to nothing.
std::expected<std::optional<FileEntry>, VaultError> stat_entry(const std::filesystem::path& root,
                                                               std::string_view path);

/// The identity of the regular file at `path` (resolved as a read resolves
/// it), with its resolved path when `resolved` is given; nothing when there
/// is no such file or it is not a regular file.
std::optional<FileIdentity> file_identity(const std::filesystem::path& root, std::string_view path,
                                          std::filesystem::path* resolved = nullptr);

/// The bytes of a regular file, refused when larger than `max_bytes` (also when
/// it grows past it during the read).
std::expected<std::string, VaultError> read_file_limited(const std::filesystem::path& root, std::string_view path,
                                                         std::size_t max_bytes);

/// A UTF-8 text file (64 MiB at most), one leading byte-order mark dropped.
std::expected<std::string, VaultError> read_text_file(const std::filesystem::path& root, std::string_view path);

/// Creates a folder and its missing parents; an existing folder is no error.
std::expected<void, VaultError> make_dir(const std::filesystem::path& root, std::string_view path);

/// Moves or renames a file, folder or link (a link moves as itself). Never
/// replaces another entry.
std::expected<void, VaultError> rename_entry(const std::filesystem::path& root, std::string_view from,
                                             std::string_view to);

/// Deletes for good, only inside the reserved folder; never follows a link.
std::expected<void, VaultError> delete_permanently(const std::filesystem::path& root, std::string_view path,
                                                   bool recursive);

/// The canonical form of a vault folder chosen by the user or stored.
std::expected<std::filesystem::path, VaultError> canonical_vault_dir(const std::filesystem::path& folder);

/// Writes a vault file atomically (512 MiB cap) and answers its entry, whose
/// path is `path` exactly as given.
std::expected<FileEntry, VaultError> write_file(const std::filesystem::path& root, std::string_view path,
                                                std::string_view bytes, const Expect& expect);

}  // namespace corvane
