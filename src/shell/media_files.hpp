#pragma once

// Serving local media files through asset://localhost/<percent-encoded
// absolute path>: which bytes answer a request, independent of the web view.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvane {

// The decoded absolute path of a media address path ("/%2Fhome%2Fa.png" gives
// "/home/a.png"); nothing when it is malformed, relative or holds NUL.
std::optional<std::string> decode_media_path(std::string_view address_path);

// The content type of a media file by its extension.
std::string_view media_content_type(std::string_view path);

// Whether a file of this type is answered with byte ranges (audio and video).
bool media_supports_ranges(std::string_view path);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
struct WholeFile {};
struct Unsatisfiable {};
using RangeChoice = std::variant<WholeFile, ByteRange, Unsatisfiable>;

// The largest slice one range answer carries; players ask again for the rest.
inline constexpr std::uint64_t kMaxRangeAnswer = 8ull * 1024 * 1024;

// Reads a Range header ("bytes=0-", "bytes=100-199", "bytes=-500") against a
// file of `size` bytes. Anything this shell does not serve (several ranges,
// other units, garbage) falls back to the whole file, as HTTP allows.
RangeChoice choose_range(std::optional<std::string_view> header, std::uint64_t size);

// Opens `path` for reading only when it is a regular file, without blocking
// on a pipe or device. Answers the descriptor, or the errno.
struct OpenedFile {
  int fd = -1;
  std::uint64_t size = 0;
};
std::variant<OpenedFile, int> open_regular_file(const std::string& path);

}  // namespace corvane
