#include <system_error>

#include <dirent.h>

#include "base/try.hpp"
#include "vault/file_ops.hpp"
#include "vault/paths.hpp"
#include "vault/system_calls.hpp"
#include "vault/unicode_case.hpp"

namespace corvane {

namespace {

VaultError destination_exists(std::string_view to) {
  return VaultError(VaultErrorCode::exists, "The destination already exists", to);
}

bool folder_holds_exact_name(const std::filesystem::path& folder, const std::string& name) {
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) return true;  // cannot tell: treat as a different entry
  bool found = false;
  while (const dirent* item = ::readdir(stream)) {
    if (name == item->d_name) {
      found = true;
      break;
    }
  }
  ::closedir(stream);
  return found;
}

// The destination names the source entry itself under another spelling (a
// change of letter case on a case-insensitive file system). Compared on the
// entries, never on canonical paths: a link and its target canonicalise to the
// same path, and replacing the target with the link would lose the note.
bool same_entry(const std::filesystem::path& from, const FileStat& from_stat, const std::filesystem::path& to,
                const FileStat& to_stat) {
  if (from_stat.device != to_stat.device || from_stat.inode != to_stat.inode) return false;
  auto from_parent = lstat_entry(from.parent_path());
  auto to_parent = lstat_entry(to.parent_path());
  if (!from_parent || !to_parent) return false;
  if (from_parent->device != to_parent->device || from_parent->inode != to_parent->inode) return false;
  const auto from_name = from.filename().string();
  const auto to_name = to.filename().string();
  if (from_name == to_name) return true;
  if (unicode_lower(from_name) != unicode_lower(to_name)) return false;
  // On a case-sensitive file system two spellings are two entries, even when
  // they are hard links to one file: the folder then holds both names.
  return !folder_holds_exact_name(to.parent_path(), to_name);
}

}  // namespace

std::expected<void, VaultError> rename_entry(const std::filesystem::path& root, std::string_view from,
                                             std::string_view to) {
  if (from.empty() || to.empty()) {
    return std::unexpected(VaultError(VaultErrorCode::invalid_path, "Cannot rename the vault root", ""));
  }
  if (from == kReservedFolder || to == kReservedFolder) {
    return std::unexpected(
        VaultError(VaultErrorCode::invalid_path, "The .corvane directory is reserved", kReservedFolder));
  }
  auto source = TRY(resolve_in_vault(root, from, false));
  auto destination = TRY(resolve_in_vault(root, to, false));
  TRY(check_hidden_top_level(from));
  TRY(check_hidden_top_level(to));
  TRY(check_hidden_top_level(root, source, from, false));
  TRY(check_hidden_top_level(root, destination, to, false));

  auto source_stat = lstat_entry(source);
  if (!source_stat) {
    return std::unexpected(VaultError(VaultErrorCode::not_found, "No such file or directory", from));
  }
  if (auto below = strip_root_prefix(destination, source); below && !below->empty()) {
    return std::unexpected(VaultError(VaultErrorCode::invalid_path, "Cannot move a directory into itself", to));
  }

  auto destination_stat = lstat_entry(destination);
  if (!destination_stat) {
    std::error_code created;
    std::filesystem::create_directories(destination.parent_path(), created);
    if (created) return std::unexpected(describe_io_error(created, to));
    auto moved = move_no_replace_with_retry(source, destination);
    if (!moved) return std::unexpected(describe_io_error(moved.error(), to));
    return {};
  }
  if (source == destination) return std::unexpected(destination_exists(to));
  if (same_entry(source, *source_stat, destination, *destination_stat)) {
    auto moved = rename_with_retry(source, destination);
    if (!moved) return std::unexpected(describe_io_error(moved.error(), to));
    return {};
  }
  return std::unexpected(destination_exists(to));
}

}  // namespace corvane
