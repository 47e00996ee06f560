#pragma once

// Which local files the page may load through media URLs: files inside an
// allowed folder tree and outside every forbidden one (forbidden wins). Every
// opened vault adds its folder as allowed and its reserved folder as
// forbidden; the scope only grows during a run.
//
// Paths are compared byte for byte, component by component, both as asked
// (after the scheme decoded them once) and after canonicalisation, so neither
// a ".." nor a link inside a vault that leads outside it reaches another file.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/paths.hpp"

namespace corvane {

/// Why a media request was refused (for diagnostics; the page sees a refusal).
enum class MediaRefusal { malformed, not_found, not_a_file, outside_scope, forbidden };

class MediaScope {
 public:
  explicit MediaScope(PathCase path_case = kPlatformPathCase) : path_case_(path_case) {}

  /// Allows `folder` and everything below it. Answers an error text when the
  /// folder is not absolute.
  std::expected<void, std::string> allow_tree(const std::filesystem::path& folder);
  /// Forbids `folder` and everything below it.
  std::expected<void, std::string> forbid_tree(const std::filesystem::path& folder);

  /// The file to serve for a decoded absolute path: its canonical form, when it
  /// is a regular file inside the scope.
  std::expected<std::filesystem::path, MediaRefusal> resolve(std::string_view decoded_absolute_path) const;

 private:
  bool inside_any(const std::vector<std::filesystem::path>& trees, const std::filesystem::path& path) const;

  PathCase path_case_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> allowed_;
  std::vector<std::filesystem::path> forbidden_;
};

}  // namespace corvane
