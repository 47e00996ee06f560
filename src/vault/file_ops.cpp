/*
 * Inspects, reads, creates and writes single entries of a vault, given its canonical root and a
 * vault-relative path. Such a path is first resolved to an absolute one by the rules in paths.cpp,
 * and the operation then works on that result, while errors built here carry the path as the
 * caller gave it. Text reading builds on the size-limited byte reading, and writing hands the
 * resolved path to atomic_write. No state is kept between calls, so the byte read checks the file
 * again once it is open.
 */
#include "vault/file_ops.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/huge_pages.hpp"
#include "base/try.hpp"
#include "base/unicode_text.hpp"
#include "base/utf8.hpp"
#include "vault/paths.hpp"
#include "vault/system_calls.hpp"
#include "vault/unique_fd.hpp"

namespace corvane {

namespace {

// U+FEFF encoded as UTF-8, three bytes long.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

VaultError is_a_directory(std::string_view path) { return describe_io_error(IoErrorClass::is_a_directory, {}, path); }

}  // namespace

// Resolves through resolve_in_vault directly, so the hidden-folder rule of resolve_for_write does
// not apply here. Absence can show up twice: as a resolution error for a dangling link or a file
// used as a folder, and as an empty stat when the last parts of the path do not exist. Both answer
// an empty optional inside a successful result.
std::expected<std::optional<FileEntry>, VaultError> stat_entry(const std::filesystem::path& root,
                                                               std::string_view path) {
  auto resolved = resolve_in_vault(root, path, true);
  if (!resolved) {
    // A dangling link or a file used as a folder: the path leads to nothing.
    const auto code = resolved.error().code;
    if (code == VaultErrorCode::not_found || code == VaultErrorCode::not_a_dir) return std::optional<FileEntry>();
    return std::unexpected(resolved.error());
  }
  auto stat = TRY(stat_target(*resolved, path));
  if (!stat) return std::optional<FileEntry>();
  return std::optional<FileEntry>(make_file_entry(path, *stat));
}

// Links are already resolved when lstat runs, so a link found at the target appeared since then
// and fails the S_ISREG test. Every failure answers nullopt without a reason, and `resolved` is
// written on success alone.
std::optional<FileIdentity> file_identity(const std::filesystem::path& root, std::string_view path,
                                          std::filesystem::path* resolved) {
  if (path.empty()) return std::nullopt;
  auto target = resolve_for_write(root, path);
  if (!target) return std::nullopt;
  struct stat info {};
  if (::lstat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (resolved != nullptr) *resolved = std::move(*target);
  return FileIdentity::of(info);
}

std::expected<std::string, VaultError> read_file_limited(const std::filesystem::path& root, std::string_view path,
                                                         std::size_t max_bytes) {
  if (path.empty()) return std::unexpected(is_a_directory(path));
  auto resolved = TRY(resolve_for_write(root, path));
  auto stat = TRY(stat_target(resolved, path));
  // Resolution accepts a path whose last parts are missing, so a missing file is noticed here.
  if (!stat) return std::unexpected(VaultError(VaultErrorCode::not_found, "No such file", path));
  if (stat->kind == EntryKind::dir) return std::unexpected(is_a_directory(path));
  // A pipe, socket or device would block a worker or have side effects when opened.
  if (!stat->is_regular) {
    return std::unexpected(VaultError(VaultErrorCode::unsupported, "Only regular files can be read", path));
  }
  const auto too_large = [&] {
    // The shift turns bytes into whole MiB: 67108864 is shown as 64.
    return VaultError(VaultErrorCode::unsupported,
                      "File is larger than the " + std::to_string(max_bytes >> 20) + " MB read limit", path);
  };
  if (stat->size > max_bytes) return std::unexpected(too_large());

  // The path may have changed since the stat. O_NOFOLLOW refuses a link put in the file's place,
  // O_NONBLOCK keeps the open from waiting for a pipe's writer, and O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  UniqueFd file(::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) return std::unexpected(describe_io_error(errno, path));
  struct stat opened {};
  // Asks the open descriptor, not the path, so the type checks hold for the very file that is read
  // below.
  if (::fstat(file.get(), &opened) != 0) return std::unexpected(describe_io_error(errno, path));
  if (S_ISDIR(opened.st_mode)) return std::unexpected(is_a_directory(path));
  if (!S_ISREG(opened.st_mode)) {
    return std::unexpected(VaultError(VaultErrorCode::unsupported, "Only regular files can be read", path));
  }

  // Sized once from the stat, one byte to spare: the common read fills it and
  // meets the end without growing the buffer (which for a large file, such as
  // the index cache, cost a second allocation and copy of every byte), and
  // without first zeroing what the read overwrites. A file that grew since the
  // stat grows the buffer, and one byte past the limit tells that it grew too far.
  const std::size_t ceiling = max_bytes + 1;
  constexpr std::size_t kChunk = 1 << 16;
  std::string bytes;
  std::size_t filled = 0;
  int failure = 0;
  bool ended = false;
  while (!ended && failure == 0 && filled < ceiling) {
    // For a 10-byte file the first room is 11: ten bytes arrive, the next read answers 0 and the
    // loop ends. Had the file grown to fill all 11, the next room would be max(22, 11 + 65536) =
    // 65547, or the ceiling if that is lower.
    const std::size_t room = filled == 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(stat->size + 1, ceiling))
                                         : std::min(ceiling, std::max(filled * 2, filled + kChunk));
    // The string's size equals `filled` between rounds, so a larger buffer keeps the bytes read so
    // far and reading goes on behind them. Returning `filled` cuts the string to what was really
    // read, also after a failure.
    bytes.resize_and_overwrite(room, [&](char* data, std::size_t size) {
      advise_huge_pages(data + filled, size - filled);
      while (filled < size) {
        auto got = system_calls().read_some(file.get(), data + filled, size - filled);
        if (!got) {
          failure = got.error();
          break;
        }
        if (*got == 0) {
          ended = true;
          break;
        }
        filled += *got;
      }
      return filled;
    });
  }
  if (failure != 0) return std::unexpected(describe_io_error(failure, path));
  if (bytes.size() > max_bytes) {
    return std::unexpected(VaultError(VaultErrorCode::unsupported, "File grew beyond the read limit", path));
  }
  return bytes;
}

std::expected<std::string, VaultError> read_text_file(const std::filesystem::path& root, std::string_view path) {
  auto bytes = read_file_limited(root, path, kMaxVaultTextBytes);
  if (!bytes) return bytes;
  // The mark is dropped before the UTF-8 check but still counts toward the size limit. A second
  // mark would stay in the text.
  if (std::string_view(*bytes).starts_with(kByteOrderMark)) bytes->erase(0, kByteOrderMark.size());
  if (!is_valid_utf8(*bytes)) {
    return std::unexpected(VaultError(VaultErrorCode::unsupported, "The file is not valid UTF-8 text", path));
  }
  return bytes;
}

std::expected<void, VaultError> make_dir(const std::filesystem::path& root, std::string_view path) {
  auto resolved = TRY(resolve_for_write(root, path));
  auto stat = TRY(stat_target(resolved, path));
  if (stat) {
    // This also covers the empty path, which resolves to the root folder.
    if (stat->kind == EntryKind::dir) return {};
    return std::unexpected(VaultError(VaultErrorCode::exists, "A file already exists at this path", path));
  }
  std::error_code error;
  std::filesystem::create_directories(resolved, error);
  if (error) return std::unexpected(describe_io_error(error, path));
  return {};
}

// The other functions compare resolved links with the root component by component, so the root
// must be in the link-free form that realpath gives. The folder's name may hold arbitrary bytes,
// so errors show a copy made valid UTF-8.
std::expected<std::filesystem::path, VaultError> canonical_vault_dir(const std::filesystem::path& folder) {
  const std::string shown = to_valid_utf8(folder.string());
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(folder.c_str(), nullptr), &std::free);
  if (!canonical) return std::unexpected(describe_io_error(errno, shown));
  std::filesystem::path result(canonical.get());
  auto stat = TRY(stat_target(result, shown));
  // realpath found the folder a moment ago, so an empty stat means it vanished in between; that is
  // reported as ENOENT.
  if (!stat) return std::unexpected(describe_io_error(ENOENT, shown));
  if (stat->kind != EntryKind::dir) {
    return std::unexpected(VaultError(VaultErrorCode::not_a_dir, "The vault path is not a directory", shown));
  }
  return result;
}

// An empty path would resolve to the root folder, so it is refused first. The entry is built from
// the metadata atomic_write answers, without another stat of the path.
std::expected<FileEntry, VaultError> write_file(const std::filesystem::path& root, std::string_view path,
                                                std::string_view bytes, const Expect& expect) {
  if (path.empty())
    return std::unexpected(VaultError(VaultErrorCode::invalid_path, "Cannot write to the vault root", ""));
  auto resolved = TRY(resolve_for_write(root, path));
  auto written = TRY(atomic_write(resolved, bytes, kMaxVaultFileBytes, expect, path));
  return make_file_entry(path, written);
}

}  // namespace corvane
