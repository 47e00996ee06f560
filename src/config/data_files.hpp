#pragma once

// Reading and placing the program's own files in the per-user data folder.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace corvane {

/// The whole content of a regular file, at most `max_bytes` + 1 bytes of it (so
/// a caller can tell a file above the cap). Answers the errno of a failure;
/// anything but a regular file (a folder, a pipe) is refused without blocking.
std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

/// Creates the data folder (and missing parents) readable by the user alone.
/// An existing folder is left as it is. Answers the errno of a failure.
std::expected<void, int> ensure_private_folder(const std::filesystem::path& folder);

}  // namespace corvane
