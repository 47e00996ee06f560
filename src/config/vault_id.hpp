#pragma once

// Vault ids and the display form of a vault folder's path. The id is derived
// from the display path alone, so the same folder gets the same id in every
// run and on every device that names it the same way.

#include <filesystem>
#include <string>
#include <string_view>

#include "vault/paths.hpp"

namespace corvane {

/// "v" and the 16 lower-case hexadecimal digits of the 64-bit FNV-1a hash of
/// the path's UTF-8 bytes. Where folder names ignore letter case
/// (PathCase::insensitive) the text is lower-cased in full Unicode first, so
/// two spellings of one folder share an id; on Linux two folders `Notes` and
/// `notes` are two vaults.
std::string vault_id_for_path(std::string_view display_path, PathCase path_case = kPlatformPathCase);

/// The text of a canonical folder path as it is shown, stored in the recent list
/// and hashed into the vault id. Linux paths have no verbatim prefix to drop;
/// bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& canonical);

/// The windows rule of display_path, for a canonical path given as UTF-8 text:
/// the verbatim prefix `\\?\` is dropped only before a plain drive path that is
/// valid without it (plain names, no reserved device names, at most 260 UTF-16
/// code units in all); otherwise the text stays as it is.
std::string strip_verbatim_prefix(std::string_view canonical);

/// The folder's name for the recent list: its last path component, or the
/// display path when it has none.
std::string vault_name(const std::filesystem::path& canonical, std::string_view display);

}  // namespace corvane
