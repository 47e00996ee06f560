/*
 * Decides whether a requested path may be served as media. Opening a vault adds trees to two
 * lists, and resolve tests each request against them, once as asked and once with links resolved.
 * A mutex guards the lists, while the file system calls run outside it.
 */
#include "config/media_scope.hpp"

#include <sys/stat.h>

namespace corvane {

namespace {

bool has_dot_segments(const std::filesystem::path& path) {
  for (const auto& part : path) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

}  // namespace

std::expected<void, std::string> MediaScope::allow_tree(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return std::unexpected("Media folders must be absolute paths: " + folder.string());
  std::lock_guard lock(mutex_);
  // Normalised as text only, with links left unresolved, so a tree has to be given by its real
  // path for canonical paths to match it.
  allowed_.push_back(folder.lexically_normal());
  return {};
}

std::expected<void, std::string> MediaScope::forbid_tree(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return std::unexpected("Media folders must be absolute paths: " + folder.string());
  std::lock_guard lock(mutex_);
  forbidden_.push_back(folder.lexically_normal());
  return {};
}

// Reads lists guarded by mutex_ without locking, so the caller must hold it.
bool MediaScope::inside_any(const std::vector<std::filesystem::path>& trees, const std::filesystem::path& path) const {
  for (const auto& tree : trees) {
    if (strip_root_prefix(path, tree, path_case_)) return true;
  }
  return false;
}

std::expected<std::filesystem::path, MediaRefusal> MediaScope::resolve(std::string_view decoded_absolute_path) const {
  if (decoded_absolute_path.find('\0') != std::string_view::npos) return std::unexpected(MediaRefusal::malformed);
  const std::filesystem::path asked(decoded_absolute_path);
  // A ".." could only be there to climb out of a vault: no media URL the page
  // builds contains one.
  if (!asked.is_absolute() || has_dot_segments(asked)) return std::unexpected(MediaRefusal::malformed);

  std::error_code error;
  // Needs an existing file, so a missing one is reported as not_found even when it lies outside
  // the scope.
  const auto canonical = std::filesystem::canonical(asked, error);
  if (error) return std::unexpected(MediaRefusal::not_found);

  {
    std::lock_guard lock(mutex_);
    // Either form is enough to forbid, so a link elsewhere in the vault cannot lead into the
    // reserved folder.
    if (inside_any(forbidden_, asked) || inside_any(forbidden_, canonical)) {
      return std::unexpected(MediaRefusal::forbidden);
    }
    // Both forms must be allowed: /v/a.png linking to /etc/hosts passes as asked but fails in its
    // canonical form.
    if (!inside_any(allowed_, asked) || !inside_any(allowed_, canonical)) {
      return std::unexpected(MediaRefusal::outside_scope);
    }
  }
  struct stat info {};
  if (::stat(canonical.c_str(), &info) != 0) return std::unexpected(MediaRefusal::not_found);
  if (!S_ISREG(info.st_mode)) return std::unexpected(MediaRefusal::not_a_file);
  return canonical;
}

}  // namespace corvane
