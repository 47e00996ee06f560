/*
 * Cuts the name a page suggests down to one path segment, then numbers it until the caller's check
 * reports a path as not taken; the disk is never consulted here.
 */
#include "shell/download_names.hpp"

namespace corvane {

namespace {
constexpr std::string_view kFallbackName = "download";
}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  // Done before the dot check, so a "." and "." with a NUL between them is caught as "..".
  std::erase(name, '\0');
  if (name.empty() || name == "." || name == "..") return std::string(kFallbackName);
  return name;
}

std::filesystem::path free_download_path(const std::filesystem::path& folder, std::string_view name,
                                         const std::function<bool(const std::filesystem::path&)>& taken) {
  const std::filesystem::path plain(std::string{name});
  const auto candidate = folder / plain;
  if (!taken(candidate)) return candidate;
  // "archive.tar.gz" counts as the stem "archive.tar" and ".gz", as file managers do.
  const std::string stem = plain.has_extension() && plain.stem() != "" ? plain.stem().string() : plain.string();
  // ".profile" has no extension by the library's rules and becomes ".profile (1)", while "a.zip"
  // becomes "a (1).zip".
  const std::string extension = plain.has_extension() && plain.stem() != "" ? plain.extension().string() : "";
  for (unsigned number = 1;; ++number) {
    auto next = folder / (stem + " (" + std::to_string(number) + ")" + extension);
    if (!taken(next)) return next;
  }
}

}  // namespace corvane
