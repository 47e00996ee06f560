#include "media_scope.hpp"

#include <array>
#include <charconv>
#include <utility>

#include <sys/stat.h>

namespace corvane {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

struct MediaType {
  std::string_view extension;
  std::string_view content_type;
  bool streamed;
};

constexpr std::array<MediaType, 32> kMediaTypes = {{
    {"png", "image/png", false},        {"jpg", "image/jpeg", false},       {"jpeg", "image/jpeg", false},
    {"gif", "image/gif", false},        {"webp", "image/webp", false},      {"svg", "image/svg+xml", false},
    {"bmp", "image/bmp", false},        {"ico", "image/x-icon", false},     {"avif", "image/avif", false},
    {"tif", "image/tiff", false},       {"tiff", "image/tiff", false},      {"pdf", "application/pdf", false},
    {"mp3", "audio/mpeg", true},        {"wav", "audio/wav", true},         {"ogg", "audio/ogg", true},
    {"oga", "audio/ogg", true},         {"flac", "audio/flac", true},       {"m4a", "audio/mp4", true},
    {"aac", "audio/aac", true},         {"opus", "audio/opus", true},       {"weba", "audio/webm", true},
    {"mp4", "video/mp4", true},         {"m4v", "video/mp4", true},         {"webm", "video/webm", true},
    {"ogv", "video/ogg", true},         {"mov", "video/quicktime", true},   {"mkv", "video/x-matroska", true},
    {"txt", "text/plain; charset=utf-8", false}, {"md", "text/markdown; charset=utf-8", false},
    {"json", "application/json", false}, {"css", "text/css; charset=utf-8", false},
    {"canvas", "application/json", false},
}};

const MediaType* media_type_of(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (extension.empty()) return nullptr;
  extension = ascii_lower(extension.substr(1));
  for (const auto& type : kMediaTypes) {
    if (type.extension == extension) return &type;
  }
  return nullptr;
}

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
  allowed_.push_back(folder.lexically_normal());
  return {};
}

std::expected<void, std::string> MediaScope::forbid_tree(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return std::unexpected("Media folders must be absolute paths: " + folder.string());
  std::lock_guard lock(mutex_);
  forbidden_.push_back(folder.lexically_normal());
  return {};
}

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
  const auto canonical = std::filesystem::canonical(asked, error);
  if (error) return std::unexpected(MediaRefusal::not_found);

  {
    std::lock_guard lock(mutex_);
    if (inside_any(forbidden_, asked) || inside_any(forbidden_, canonical)) {
      return std::unexpected(MediaRefusal::forbidden);
    }
    if (!inside_any(allowed_, asked) || !inside_any(allowed_, canonical)) {
      return std::unexpected(MediaRefusal::outside_scope);
    }
  }
  struct stat info{};
  if (::stat(canonical.c_str(), &info) != 0) return std::unexpected(MediaRefusal::not_found);
  if (!S_ISREG(info.st_mode)) return std::unexpected(MediaRefusal::not_a_file);
  return canonical;
}

std::string_view media_content_type(const std::filesystem::path& path) {
  const auto* type = media_type_of(path);
  return type ? type->content_type : std::string_view("application/octet-stream");
}

bool is_streamed_media(const std::filesystem::path& path) {
  const auto* type = media_type_of(path);
  return type && type->streamed;
}

std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit) || size == 0) return std::nullopt;
  const std::string_view spec = header.substr(kUnit.size());
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);
  if (first_text.empty()) {
    // A suffix: the last n bytes.
    const auto count = number(last_text);
    if (!count || *count == 0) return std::nullopt;
    return ByteRange{*count >= size ? 0 : size - *count, size - 1};
  }
  const auto first = number(first_text);
  if (!first || *first >= size) return std::nullopt;
  if (last_text.empty()) return ByteRange{*first, size - 1};
  const auto last = number(last_text);
  if (!last || *last < *first) return std::nullopt;
  return ByteRange{*first, std::min(*last, size - 1)};
}

}  // namespace corvane
