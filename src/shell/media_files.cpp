/*
 * Turns a media request's address and Range header into a file path, a content type, a slice of
 * bytes and an open descriptor. The content type and the range support both come from one
 * extension table, so the two answers for a path cannot disagree. Range selection is plain
 * arithmetic on a size the caller supplies; only the opening step touches the file system, and it
 * reports the size that arithmetic needs. No mutable state is shared between calls.
 */
#include "shell/media_files.hpp"

#include "base/decimal.hpp"
#include "base/percent_decoding.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

namespace corvane {

namespace {

struct MediaType {
  std::string_view extension;
  std::string_view content_type;
  bool ranges;
};

// Extensions are stored in lower case without the dot, because the lookup lowercases the path's
// extension before comparing.
constexpr std::array<MediaType, 27> kMediaTypes = {{
    {"png", "image/png", false},       {"jpg", "image/jpeg", false},      {"jpeg", "image/jpeg", false},
    {"gif", "image/gif", false},       {"webp", "image/webp", false},     {"avif", "image/avif", false},
    {"bmp", "image/bmp", false},       {"svg", "image/svg+xml", false},   {"ico", "image/x-icon", false},
    {"tif", "image/tiff", false},      {"tiff", "image/tiff", false},     {"mp3", "audio/mpeg", true},
    {"wav", "audio/wav", true},        {"ogg", "audio/ogg", true},        {"oga", "audio/ogg", true},
    {"m4a", "audio/mp4", true},        {"flac", "audio/flac", true},      {"opus", "audio/ogg", true},
    {"aac", "audio/aac", true},        {"webm", "video/webm", true},      {"mp4", "video/mp4", true},
    {"m4v", "video/mp4", true},        {"mov", "video/quicktime", true},  {"ogv", "video/ogg", true},
    {"mkv", "video/x-matroska", true}, {"pdf", "application/pdf", false}, {"3gp", "video/3gpp", true},
}};

const MediaType* media_type(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "/a.b/song" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  std::string extension(path.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& type : kMediaTypes) {
    if (type.extension == extension) return &type;
  }
  return nullptr;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> decode_media_path(std::string_view address_path) {
  if (!address_path.empty() && address_path.front() == '/') address_path.remove_prefix(1);
  // A plus sign is an ordinary character in a file name, so it must not become a space.
  auto decoded = percent_decode(address_path, PlusSign::literal);
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  // The path is later opened as a C string, which would end at an embedded NUL and name a
  // different file.
  if (decoded->find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

std::string_view media_content_type(std::string_view path) {
  const auto* type = media_type(path);
  return type ? type->content_type : "application/octet-stream";
}

bool media_supports_ranges(std::string_view path) {
  const auto* type = media_type(path);
  return type != nullptr && type->ranges;
}

RangeChoice choose_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header) return WholeFile{};
  auto text = trim(*header);
  constexpr std::string_view kUnit = "bytes=";
  if (text.size() < kUnit.size()) return WholeFile{};
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kUnit[i]) return WholeFile{};
  }
  text = trim(text.substr(kUnit.size()));
  if (text.find(',') != std::string_view::npos) return WholeFile{};
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const auto first_text = trim(text.substr(0, dash));
  const auto last_text = trim(text.substr(dash + 1));

  ByteRange range;
  if (first_text.empty()) {  // a suffix: the last N bytes
    const auto length = parse_unsigned_decimal(last_text);
    if (!length) return WholeFile{};
    if (*length == 0 || size == 0) return Unsatisfiable{};
    // Clamping keeps the subtraction from wrapping: "bytes=-500" on a 200-byte file gives 0-199,
    // on a 1000-byte file 500-999.
    range.first = size - std::min(*length, size);
    range.last = size - 1;
  } else {
    const auto first = parse_unsigned_decimal(first_text);
    if (!first) return WholeFile{};
    // This also catches an empty file, so size - 1 below cannot wrap.
    if (*first >= size) return Unsatisfiable{};
    range.first = *first;
    range.last = size - 1;
    if (!last_text.empty()) {
      const auto last = parse_unsigned_decimal(last_text);
      if (!last || *last < *first) return WholeFile{};
      range.last = std::min(*last, size - 1);
    }
  }
  // Both ends are inclusive, hence the minus one: "bytes=0-" on a 20,000,000-byte file gives
  // 0-8388607. A long suffix is cut at its end, keeping its start.
  range.last = std::min(range.last, range.first + kMaxRangeAnswer - 1);
  return range;
}

std::variant<OpenedFile, int> open_regular_file(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before its type can be
  // checked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat info {};
  // Checking the descriptor rather than the path ensures the type and size belong to the file
  // actually opened.
  if (::fstat(fd, &info) != 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  // Regular files never block; reads go back to normal blocking semantics.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The caller now owns the descriptor and must close it.
  return OpenedFile{fd, static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace corvane
