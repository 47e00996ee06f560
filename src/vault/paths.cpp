/*
 * Decides which vault-relative paths are acceptable and turns them into absolute paths that stay
 * inside the vault. A path is first checked as text, then walked segment by segment from the root,
 * with links replaced by their real targets and compared against the root. resolve_for_write adds
 * the hidden-folder rule, applied once to the text and once to the resolved location. The root
 * must already be canonical, because resolved targets are compared with it component by component.
 * Nothing is locked, so a result describes the file system as it was during the walk.
 */
#include "vault/paths.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "vault/file_entry.hpp"
#include "vault/unicode_case.hpp"

namespace corvane {

namespace {

constexpr std::string_view kHiddenFolderMessage =
    "Hidden top-level folders (other than .corvane) are never read or changed by Corvane";

VaultError invalid(std::string text, std::string_view path) {
  return VaultError(VaultErrorCode::invalid_path, std::move(text), path);
}

VaultError escapes(std::string_view path) {
  return VaultError(VaultErrorCode::outside_vault, "Path escapes the vault", path);
}

bool is_forbidden_byte(unsigned char byte) {
  // Every forbidden character is ASCII, so a byte scan of valid UTF-8 finds
  // exactly the forbidden code points.
  if (byte <= 0x1F || byte == 0x7F) return true;
  switch (byte) {
    case '"':
    case '\\':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '|':
      return true;
    default:
      return false;
  }
}

// Splits into a leading "/" component, if there is one, and the non-empty parts: "/a//b/" gives
// "/", "a", "b". Keeping the "/" stops an absolute path from matching a relative one.
std::vector<std::string> split_components(const std::string& text) {
  std::vector<std::string> components;
  if (!text.empty() && text.front() == '/') components.emplace_back("/");
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (end > start) components.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// The file system's final path of `path`, links resolved; answers the errno of a failure.
std::expected<std::filesystem::path, int> canonical_path(const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result itself, so it has to be released with free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(errno);
  return std::filesystem::path(resolved.get());
}

}  // namespace

// Answers the segments of the path, none for the empty path, which stands for the root. The order
// of the checks decides which error is reported; the segment rules come last and would refuse
// several of the earlier cases with a less exact message.
std::expected<std::vector<std::string>, VaultError> validate_relative_path(std::string_view relative_path) {
  if (relative_path.empty()) return std::vector<std::string>{};
  // An over-long or NUL-carrying path is never echoed back.
  if (relative_path.size() > kMaxRelativePathBytes) return std::unexpected(invalid("Path is too long", ""));
  if (relative_path.find('\0') != std::string_view::npos) return std::unexpected(invalid("Path contains NUL", ""));
  if (!is_valid_utf8(relative_path)) return std::unexpected(invalid("Path is not valid UTF-8", ""));

  // ".." between either separator counts before any separator rule, so an
  // escape attempt is reported as what it is.
  for (std::size_t start = 0; start <= relative_path.size();) {
    // Both separators count here: "a\..\b" is reported as leaving the vault, not as a path with
    // backslashes.
    std::size_t end = relative_path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative_path.size();
    if (relative_path.substr(start, end - start) == "..") return std::unexpected(escapes(relative_path));
    start = end + 1;
  }
  if (relative_path.size() >= 2 && (relative_path.starts_with("//") || relative_path.starts_with("\\\\"))) {
    return std::unexpected(VaultError(VaultErrorCode::outside_vault, "UNC paths are not allowed", relative_path));
  }
  if (relative_path.find('\\') != std::string_view::npos) {
    return std::unexpected(invalid("Backslashes are not allowed; use '/'", relative_path));
  }
  if (relative_path.front() == '/') return std::unexpected(invalid("Absolute paths are not allowed", relative_path));
  const auto first = static_cast<unsigned char>(relative_path[0]);
  // Setting bit 0x20 folds ASCII capitals to small letters: 'C' (0x43) becomes 'c' (0x63). "C:x"
  // gets its own message here instead of the one for a forbidden ':'.
  if (relative_path.size() >= 2 && ((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && relative_path[1] == ':') {
    return std::unexpected(invalid("Drive-letter paths are not allowed", relative_path));
  }

  std::vector<std::string> segments;
  // The loop also runs when `start` equals the size, so "a/" yields a last, empty segment and is
  // refused.
  for (std::size_t start = 0; start <= relative_path.size();) {
    std::size_t end = relative_path.find('/', start);
    if (end == std::string_view::npos) end = relative_path.size();
    const auto segment = relative_path.substr(start, end - start);
    TRY(validate_segment(segment, relative_path));
    segments.emplace_back(segment);
    start = end + 1;
  }
  return segments;
}

// Checks one name by itself; the folder listing uses it too, to leave out names that could not be
// passed back as a path. The empty check must come before the look at the last character, and the
// UTF-8 check before the byte scan that relies on it. A segment that is not valid UTF-8 is
// reported without its path.
std::expected<void, VaultError> validate_segment(std::string_view segment, std::string_view report_path) {
  if (segment.empty()) return std::unexpected(invalid("Empty path segment", report_path));
  if (segment == "..") return std::unexpected(escapes(report_path));
  if (segment == ".") return std::unexpected(invalid("'.' segments are not allowed", report_path));
  if (segment.size() > kMaxSegmentBytes) return std::unexpected(invalid("Path segment is too long", report_path));
  if (!is_valid_utf8(segment)) return std::unexpected(invalid("Path is not valid UTF-8", ""));
  for (const char c : segment) {
    if (is_forbidden_byte(static_cast<unsigned char>(c))) {
      return std::unexpected(
          invalid("Path segment contains a character that is not allowed (< > : \" | ? * or a control character)",
                  report_path));
    }
  }
  if (segment.back() == ' ' || segment.back() == '.') {
    return std::unexpected(invalid("Path segments must not end with a dot or a space", report_path));
  }
  if (is_reserved_device_name(segment)) return std::unexpected(invalid("Reserved device name", report_path));
  return {};
}

// Looks at the part before the first dot, without trailing spaces and in lower case: "NUL .txt"
// becomes "nul" and is reserved.
bool is_reserved_device_name(std::string_view segment) {
  auto stem = segment.substr(0, segment.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string lower = unicode_lower(stem);
  static constexpr std::array<std::string_view, 6> kNames{"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const auto name : kNames) {
    if (lower == name) return true;
  }
  // One digit or superscript must follow: "COM1.log" leaves "1" and is reserved, while "com" is
  // too short and "com10" leaves "10", which matches nothing. The superscripts take two bytes in
  // UTF-8, so they miss the single-byte test.
  if (lower.size() < 4 || !(lower.starts_with("com") || lower.starts_with("lpt"))) return false;
  const std::string_view rest = std::string_view(lower).substr(3);
  if (rest.size() == 1) return rest[0] >= '0' && rest[0] <= '9';
  // Superscript one, two and three.
  return rest == "\u00B9" || rest == "\u00B2" || rest == "\u00B3";
}

// True for names that begin with a dot and for "node_modules" in any mix of ASCII letter case.
bool is_skipped_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '.') return true;
  constexpr std::string_view kNodeModules = "node_modules";
  if (name.size() != kNodeModules.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kNodeModules[i]) return false;
  }
  return true;
}

// The reserved folder is matched byte for byte, so a spelling in another letter case gets no
// exception.
bool is_excluded_top_level(std::string_view name) { return name != kReservedFolder && is_skipped_name(name); }

// Judges the first segment as written, without touching the file system. This catches a hidden
// folder that does not exist yet, which the check of the resolved location below cannot see.
std::expected<void, VaultError> check_hidden_top_level(std::string_view relative_path) {
  const auto first = relative_path.substr(0, relative_path.find('/'));
  if (!first.empty() && is_excluded_top_level(first)) {
    return std::unexpected(VaultError(VaultErrorCode::permission, std::string(kHiddenFolderMessage), relative_path));
  }
  return {};
}

// Judges where the path really leads, since a link with an ordinary name may point into a hidden
// folder. When the location does not exist, the nearest ancestor that can be resolved is judged
// instead: for "new/a.md" with "new" missing that is the root, which passes.
std::expected<void, VaultError> check_hidden_top_level(const std::filesystem::path& root,
                                                       const std::filesystem::path& absolute_path,
                                                       std::string_view relative_path, bool follow_final_link) {
  std::filesystem::path location = absolute_path;
  if (!follow_final_link) {
    // A link is judged by the folder that holds it, not by where it leads.
    if (auto own = lstat_entry(location); own && own->is_link) {
      if (!location.has_relative_path()) return {};
      location = location.parent_path();
    }
  }
  std::filesystem::path real;
  for (;;) {
    if (auto canonical = canonical_path(location)) {
      real = std::move(*canonical);
      break;
    }
    // The parent of "/" is "/" again, so without this exit the loop would not end.
    if (!location.has_relative_path()) return {};
    location = location.parent_path();
  }
  const auto remainder = strip_root_prefix(real, root);
  // A location outside the root passes here as well; resolve_in_vault is what refuses links that
  // leave the vault.
  if (!remainder || remainder->empty()) return {};
  if (is_excluded_top_level(remainder->front())) {
    return std::unexpected(VaultError(VaultErrorCode::permission, std::string(kHiddenFolderMessage), relative_path));
  }
  return {};
}

// Compares whole components, so "/vault2/a" is not inside "/vault". For "/v/a/b" and base "/v" the
// answer is "a", "b"; for equal paths it is an empty list, which callers must tell apart from
// nullopt, meaning not inside.
std::optional<std::vector<std::string>> strip_root_prefix(const std::filesystem::path& path,
                                                          const std::filesystem::path& base, PathCase path_case) {
  const auto path_parts = split_components(path.string());
  const auto base_parts = split_components(base.string());
  if (base_parts.size() > path_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < base_parts.size(); ++i) {
    const bool same = path_case == PathCase::exact ? path_parts[i] == base_parts[i]
                                                   : unicode_lower(path_parts[i]) == unicode_lower(base_parts[i]);
    if (!same) return std::nullopt;
  }
  return std::vector<std::string>(path_parts.begin() + static_cast<std::ptrdiff_t>(base_parts.size()),
                                  path_parts.end());
}

// Walks down from the root and looks at each existing part without following it, so that every
// link met is checked before the walk goes through it. A missing part is no error, which lets
// callers resolve a path they are about to create.
std::expected<std::filesystem::path, VaultError> resolve_in_vault(const std::filesystem::path& root,
                                                                  std::string_view relative_path,
                                                                  bool follow_final_link) {
  auto segments = TRY(validate_relative_path(relative_path));
  std::filesystem::path current = root;
  const std::size_t count = segments.size();
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    current /= (segments)[i];
    auto entry = lstat_entry(current);
    if (!entry) {
      if (entry.error() != ENOENT) return std::unexpected(describe_io_error(entry.error(), relative_path));
      // The rest does not exist yet: the operation meets the missing parts itself.
      for (std::size_t rest = i + 1; rest < count; ++rest) current /= (segments)[rest];
      return current;
    }
    if (!entry->is_link) {
      if (entry->kind == EntryKind::dir || last) continue;
      return std::unexpected(VaultError(VaultErrorCode::not_a_dir, "A path segment is not a directory", relative_path));
    }
    // The caller wants the link itself, so its target is neither resolved nor checked against the
    // root.
    if (last && !follow_final_link) return current;
    auto target = canonical_path(current);
    if (!target) {
      // The link itself was just seen, so ENOENT here means its target is missing.
      if (target.error() == ENOENT)
        return std::unexpected(VaultError(VaultErrorCode::not_found, "Dangling link", relative_path));
      return std::unexpected(describe_io_error(target.error(), relative_path));
    }
    if (!strip_root_prefix(*target, root)) {
      return std::unexpected(
          VaultError(VaultErrorCode::outside_vault, "Link resolves outside the vault", relative_path));
    }
    // The walk goes on from the real location: if "a" links to the vault's "notes", then "a/b"
    // continues as "notes/b" below the root.
    current = std::move(*target);
    if (!last) {
      auto resolved = lstat_entry(current);
      if (resolved && resolved->kind != EntryKind::dir) {
        return std::unexpected(
            VaultError(VaultErrorCode::not_a_dir, "A path segment is not a directory", relative_path));
      }
    }
  }
  return current;
}

// Reads, listings and folder creation resolve through here too, not just writes. The final link is
// followed, so the answer names the target and not the link. Both hidden-folder checks are needed:
// the first sees the name as written, the second the place that links lead to.
std::expected<std::filesystem::path, VaultError> resolve_for_write(const std::filesystem::path& root,
                                                                   std::string_view relative_path) {
  auto resolved = resolve_in_vault(root, relative_path, true);
  if (!resolved) return resolved;
  TRY(check_hidden_top_level(relative_path));
  TRY(check_hidden_top_level(root, *resolved, relative_path, true));
  return resolved;
}

}  // namespace corvane
