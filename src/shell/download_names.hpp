#pragma once

// Where a download of the page lands: a free name in the download folder, so
// an earlier file of the same name is never replaced.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

/** The file name a download may use: the last path segment of the page's name, or "download". */
std::string safe_download_name(std::string_view suggested);

/**
 * The first path in `folder` for `name` that `taken` does not report:
 * "backup.zip", then "backup (1).zip", "backup (2).zip" and so on.
 */
std::filesystem::path free_download_path(const std::filesystem::path& folder, std::string_view name,
                                         const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace corvane
