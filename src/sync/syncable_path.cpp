/*
 * Decides from the path text and the scope alone whether a path is synced: malformed and temporary
 * paths are refused first, then the first segment selects the reserved folder's short list or the
 * general skip rule.
 */
#include "sync/syncable_path.hpp"

#include "vault/paths.hpp"

namespace corvane::sync {

namespace {

// A non-empty rest after `prefix`.
bool names_inside(std::string_view rest, std::string_view prefix) {
  return rest.size() > prefix.size() && rest.starts_with(prefix);
}

}  // namespace

bool is_syncable_path(std::string_view path, const ScopeOptions& scope) {
  if (path.empty()) return false;
  const auto segments = validate_relative_path(path);
  if (!segments || segments->empty()) return false;
  for (const auto& segment : *segments) {
    if (segment.starts_with(kTempFilePrefix)) return false;
  }
  const std::string& first = segments->front();
  if (first == kReservedFolder) {
    if (segments->size() == 1) return false;
    // The extra 1 steps over the separator, which is there because single-segment paths were
    // refused above.
    const std::string_view rest = path.substr(kReservedFolder.size() + 1);
    if (rest == "config.json") return scope.config;
    if (rest == "bookmarks.json") return scope.bookmarks;
    if (names_inside(rest, "themes/")) return scope.themes;
    if (names_inside(rest, "snippets/")) return scope.snippets;
    return false;
  }
  return !is_skipped_name(first);
}

}  // namespace corvane::sync
