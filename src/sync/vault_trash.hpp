#pragma once

// Entries that sync adds to the vault's own trash (".corvane/trash/{id}"), in
// the layout the trash panel reads, so the user can restore what a sync took
// away.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "sync/clock.hpp"
#include "vault/error.hpp"

namespace corvane::sync {

/// `value` in base 36 ("0"-"9", "a"-"z"), padded on the left with "0" to at
/// least `width` digits.
std::string to_base36(std::uint64_t value, std::size_t width);

/// A trash entry id: nine base-36 digits of `now_ms`, "-", five base-36 digits
/// of `random`.
std::string trash_entry_id(std::uint64_t now_ms, std::uint64_t random);

/// The `entry.json` text of a trashed file.
std::string trash_entry_record(std::string_view id, std::string_view original_path, std::uint64_t size,
                               std::uint64_t trashed_at_ms);

/// Allocates a trash entry for the vault file `path` and writes its record;
/// answers the entry folder (vault-relative). The caller then places the file
/// in the entry's "data" folder.
std::expected<std::string, VaultError> trash_local_file(const std::filesystem::path& vault_root, std::uint64_t now_ms,
                                                        std::string_view path, std::uint64_t size,
                                                        RandomSource& random);

/// The text after the last "/" of a path (the whole path without one).
std::string_view base_name(std::string_view path);

}  // namespace corvane::sync
