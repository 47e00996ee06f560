#include "shell/answer_copies.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/read_at.hpp"
#include "shell/answer_encoding.hpp"

namespace corvane {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCopySuffix = ".gz";
constexpr std::string_view kPartMarker = ".part-";
// Next to a copy, the identity of the last file seen holding its plain bytes.
constexpr std::string_view kIdentitySuffix = "seen";
// How often a file just written is looked at while its change time is too recent to trust.
constexpr auto kSettlePoll = std::chrono::milliseconds(50);
// A part file this old was left by a process that ended while writing it.
constexpr auto kAbandonedPartAge = std::chrono::hours(1);
// Copies made in the background share the machine with the page: a few threads, not every core.
constexpr unsigned kBackgroundThreads = 4;
constexpr std::size_t kFixedHeaderBytes = 10;
constexpr std::size_t kExtraLengthBytes = 2;
constexpr std::size_t kSubfieldHeadBytes = 4;
constexpr std::size_t kPieceEntryBytes = 8;
constexpr std::size_t kTrailerBytes = 8;
constexpr unsigned char kExtraFieldFlag = 4;

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// Bytes summed in pieces of this size, side by side, and the sums combined.
constexpr std::size_t kSumPieceBytes = 4 * 1024 * 1024;

// The CRC-32 and Adler-32 of `bytes`, summed on up to `threads` threads.
std::pair<std::uint32_t, std::uint32_t> checksums_of(std::string_view bytes, bool with_adler, unsigned threads) {
  const std::size_t count = std::max<std::size_t>(1, (bytes.size() + kSumPieceBytes - 1) / kSumPieceBytes);
  std::vector<uLong> crcs(count);
  std::vector<uLong> adlers(count);
  for_each_piece(count, threads, [&](std::size_t i) {
    const auto piece = bytes.substr(i * kSumPieceBytes, kSumPieceBytes);
    const auto* data = reinterpret_cast<const Bytef*>(piece.data());
    const auto size = static_cast<uInt>(piece.size());
    crcs[i] = crc32(crc32(0, nullptr, 0), data, size);
    if (with_adler) adlers[i] = adler32(adler32(0, nullptr, 0), data, size);
  });
  uLong crc = crcs[0];
  uLong adler = adlers[0];
  for (std::size_t i = 1; i < count; ++i) {
    const auto size = static_cast<z_off_t>(std::min(kSumPieceBytes, bytes.size() - i * kSumPieceBytes));
    crc = crc32_combine(crc, crcs[i], size);
    if (with_adler) adler = adler32_combine(adler, adlers[i], size);
  }
  return {static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(adler)};
}

// Copies are named for their plain bytes (size, CRC-32, Adler-32) and then
// for their own bytes (CRC-32), in hexadecimal.
std::string key_prefix(const PlainKey& key) {
  std::array<char, 48> prefix{};
  std::snprintf(prefix.data(), prefix.size(), "%zx-%08x-%08x-", key.size, static_cast<unsigned>(key.crc),
                static_cast<unsigned>(key.adler));
  return prefix.data();
}

std::string identity_name(const PlainKey& key) { return key_prefix(key) + std::string(kIdentitySuffix); }

// The key in the name of a copy's identity file, or nothing when the name is not one.
std::optional<PlainKey> identity_key(std::string_view name) {
  if (!name.ends_with(kIdentitySuffix)) return std::nullopt;
  PlainKey key;
  const char* at = name.data();
  const char* end = name.data() + name.size() - kIdentitySuffix.size();
  const auto field = [&](auto& value, std::size_t digits) {
    const char* start = at;
    const auto [stop, error] = std::from_chars(at, end, value, 16);
    if (error != std::errc() || stop == end || *stop != '-' || (digits != 0 && std::size_t(stop - start) != digits)) {
      return false;
    }
    at = stop + 1;
    return true;
  };
  if (!field(key.size, 0) || !field(key.crc, 8) || !field(key.adler, 8) || at != end) return std::nullopt;
  return key;
}

std::string identity_text(const FileIdentity& identity) {
  return std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " + std::to_string(identity.size) +
         " " + std::to_string(identity.modified_ns) + " " + std::to_string(identity.changed_ns) + "\n";
}

std::optional<FileIdentity> parse_identity(const std::string& text) {
  std::istringstream in(text);
  FileIdentity identity;
  if (!(in >> identity.device >> identity.inode >> identity.size >> identity.modified_ns >> identity.changed_ns)) {
    return std::nullopt;
  }
  return identity;
}

std::string copy_name(const PlainKey& key, std::uint32_t own_crc) {
  std::array<char, 12> hex{};
  std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(own_crc));
  return key_prefix(key) + hex.data() + std::string(kCopySuffix);
}

// The copy's own CRC-32 in the name of a copy for `key`, or nothing when the name is not one.
std::optional<std::uint32_t> named_checksum(std::string_view name, const PlainKey& key) {
  const std::string prefix = key_prefix(key);
  if (!name.starts_with(prefix) || !name.ends_with(kCopySuffix)) return std::nullopt;
  const std::string_view hex = name.substr(prefix.size(), name.size() - prefix.size() - kCopySuffix.size());
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (error != std::errc() || end != hex.data() + hex.size() || hex.size() != 8) return std::nullopt;
  return value;
}

// Whether a copy of `size` bytes, named for the plain bytes of `key`, is laid
// out as `gzip_compress` writes it (a header listing the pieces, the pieces,
// the trailer), its pieces adding up to the plain size and its trailer naming
// the plain bytes. `head` is its first bytes (its header at least) and `tail`
// its last eight.
bool layout_right(std::string_view head, std::string_view tail, std::size_t size, const PlainKey& key) {
  const std::size_t table_at = kFixedHeaderBytes + kExtraLengthBytes + kSubfieldHeadBytes;
  if (size < table_at + kTrailerBytes || head.size() < table_at || tail.size() != kTrailerBytes) return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  if (byte(0) != 0x1f || byte(1) != 0x8b || byte(2) != Z_DEFLATED || byte(3) != kExtraFieldFlag) return false;
  const std::size_t extra_end = kFixedHeaderBytes + kExtraLengthBytes + little_endian(head, 10, 2);
  if (head.substr(12, 2) != kPieceTableId) return false;
  const std::size_t table_bytes = little_endian(head, 14, 2);
  if (table_at + table_bytes != extra_end || table_bytes == 0 || table_bytes % kPieceEntryBytes != 0) return false;
  // A header claiming more than there is (a cut copy) is not read past its end.
  if (extra_end > head.size()) return false;
  std::size_t packed_total = 0;
  std::size_t plain_total = 0;
  for (std::size_t entry = table_at; entry < extra_end; entry += kPieceEntryBytes) {
    packed_total += little_endian(head, entry, 4);
    plain_total += little_endian(head, entry + 4, 4);
  }
  if (extra_end + packed_total + kTrailerBytes != size || plain_total != key.size) return false;
  return little_endian(tail, 0, 4) == key.crc &&
         little_endian(tail, 4, 4) == static_cast<std::uint32_t>(key.size & 0xffffffffu);
}

// Whether `compressed`, a copy named for the plain bytes of `key` and for its
// own CRC-32 `own_crc`, holds what it was written with: laid out right, and
// its bytes summing to the CRC-32 in its name.
bool copy_intact(std::string_view compressed, const PlainKey& key, std::uint32_t own_crc) {
  if (compressed.size() < kTrailerBytes) return false;
  return layout_right(compressed, compressed.substr(compressed.size() - kTrailerBytes), compressed.size(), key) &&
         checksums_of(compressed, false, std::numeric_limits<unsigned>::max()).first == own_crc;
}

// No copy is larger than its plain bytes compressed at the worst (stored blocks).
std::size_t largest_copy(const PlainKey& key) { return key.size + key.size / 16 + (1u << 20); }

std::optional<std::string> read_whole(const fs::path& path, std::size_t at_most) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::streamoff>(in.tellg());
  if (size < 0 || static_cast<std::uintmax_t>(size) > at_most) return std::nullopt;
  in.seekg(0);
  std::string bytes;
  bytes.resize_and_overwrite(static_cast<std::size_t>(size), [](char*, std::size_t room) { return room; });
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

// Writes `bytes` as `name` in `folder`: whole under another name, then
// renamed, so the file is never seen half-written. False when it could not be.
bool write_whole(const fs::path& folder, const std::string& name, std::string_view bytes) {
  std::error_code error;
  const fs::path part = folder / ("." + name + std::string(kPartMarker) + std::to_string(::getpid()));
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      fs::remove(part, error);
      return false;
    }
  }
  fs::rename(part, folder / name, error);
  if (!error) return true;
  fs::remove(part, error);
  return false;
}

}  // namespace

AnswerCopies::AnswerCopies(std::filesystem::path folder, std::size_t kept, std::chrono::nanoseconds tick)
    : folder_(std::move(folder)), kept_(kept), tick_(tick) {}

// A file waiting for its change time to settle is given up.
AnswerCopies::~AnswerCopies() { closing_ = true; }

PlainKey AnswerCopies::key_of(std::string_view plain) {
  const auto [crc, adler] = checksums_of(plain, true, std::numeric_limits<unsigned>::max());
  return {plain.size(), crc, adler};
}

std::vector<std::pair<fs::path, std::uint32_t>> AnswerCopies::copies_of(const PlainKey& key) const {
  std::vector<std::pair<fs::path, std::uint32_t>> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder_, ignored)) {
    if (auto own = named_checksum(entry.path().filename().string(), key)) found.emplace_back(entry.path(), *own);
  }
  return found;
}

std::optional<std::string> AnswerCopies::find(const PlainKey& key) const {
  if (key.size < kCopyFromBytes) return std::nullopt;
  std::error_code ignored;
  for (const auto& [path, own] : copies_of(key)) {
    auto copy = read_whole(path, largest_copy(key));
    if (copy && copy_intact(*copy, key, own)) {
      // Used again: the last to be dropped.
      fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
      return copy;
    }
    if (copy || fs::exists(path, ignored)) fs::remove(path, ignored);
  }
  // No copy: no file is known to hold these bytes any more.
  fs::remove(folder_ / identity_name(key), ignored);
  return std::nullopt;
}

std::optional<PlainKey> AnswerCopies::known_key(const FileIdentity& identity) const {
  if (identity.size < kCopyFromBytes) return std::nullopt;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder_, ignored)) {
    const auto key = identity_key(entry.path().filename().string());
    if (!key || key->size != identity.size) continue;
    const auto text = read_whole(entry.path(), 256);
    if (text && parse_identity(*text) == identity) return key;
  }
  return std::nullopt;
}

std::optional<std::string> AnswerCopies::find_known(const FileIdentity& identity) const {
  const auto key = known_key(identity);
  if (!key) return std::nullopt;
  return find(*key);
}

std::optional<AnswerCopies::Parts> AnswerCopies::find_known_parts(
    const FileIdentity& identity, std::size_t part_bytes, std::size_t whole_below,
    const std::function<std::string(std::string_view)>& encode) const {
  const auto key = known_key(identity);
  if (!key || part_bytes == 0) return std::nullopt;
  std::error_code ignored;
  for (const auto& [path, own] : copies_of(*key)) {
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    const bool opened = file >= 0 && ::fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    const auto size = opened ? static_cast<std::size_t>(info.st_size) : 0;
    if (opened && size < whole_below) {
      ::close(file);
      return std::nullopt;
    }
    bool intact = opened && size >= kTrailerBytes && size <= largest_copy(*key);
    Parts found;
    if (intact) {
      const std::size_t count = (size + part_bytes - 1) / part_bytes;
      found.size = size;
      found.encoded.resize(count);
      std::vector<uLong> crcs(count);
      std::string head;
      std::string tail;
      std::atomic<bool> short_read{false};
      for_each_piece(count, std::numeric_limits<unsigned>::max(), [&](std::size_t index) {
        const std::size_t at = index * part_bytes;
        const std::size_t length = std::min(part_bytes, size - at);
        std::string bytes;
        bytes.resize_and_overwrite(length, [&](char* data, std::size_t room) { return read_at(file, data, room, at); });
        if (bytes.size() != length) {
          short_read = true;
          return;
        }
        crcs[index] =
            crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        // The header is within the first part, and the trailer is the last eight bytes.
        if (index == 0) head = bytes;
        if (index + 1 == count) tail = bytes;
        found.encoded[index] = encode(bytes);
      });
      if (tail.size() < kTrailerBytes && count > 1) {
        // The last part is shorter than the trailer: its bytes are the end of the one before.
        std::string end(kTrailerBytes, '\0');
        intact = read_at(file, end.data(), kTrailerBytes, size - kTrailerBytes) == kTrailerBytes;
        tail = std::move(end);
      }
      uLong crc = crcs.empty() ? crc32(0, nullptr, 0) : crcs[0];
      for (std::size_t i = 1; i < count; ++i) {
        crc = crc32_combine(crc, crcs[i], static_cast<z_off_t>(std::min(part_bytes, size - i * part_bytes)));
      }
      intact = intact && !short_read &&
               layout_right(head, std::string_view(tail).substr(tail.size() - kTrailerBytes), size, *key) &&
               static_cast<std::uint32_t>(crc) == own;
    }
    if (file >= 0) ::close(file);
    if (intact) {
      fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
      return found;
    }
    fs::remove(path, ignored);
  }
  fs::remove(folder_ / identity_name(*key), ignored);
  return std::nullopt;
}

void AnswerCopies::remember(const FileSeen& seen, const PlainKey& key) {
  if (seen.known || key.size < kCopyFromBytes || seen.identity.size != key.size || !seen.settled(tick_)) return;
  // After the copy queued before it is stored.
  jobs_.post([this, identity = seen.identity, key] { store_identity(identity, key); });
}

void AnswerCopies::learn(FileSeen seen) {
  if (seen.identity.size < kCopyFromBytes || seen.path.empty()) return;
  jobs_.post([this, seen = std::move(seen)]() mutable {
    while (!closing_ && wall_clock_ns() - seen.identity.changed_ns < tick_.count())
      std::this_thread::sleep_for(kSettlePoll);
    if (closing_) return;
    // Read again now that a later change would move the change time: what is
    // read is what the file holds in this state.
    const int file = ::open(seen.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0) return;
    const auto same = [&] {
      struct stat info {};
      return ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && FileIdentity::of(info) == seen.identity;
    };
    std::string bytes;
    bool whole = same();
    if (whole) {
      bytes.resize_and_overwrite(seen.identity.size, [&](char* data, std::size_t size) {
        const std::size_t filled = read_at(file, data, size, 0);
        whole = filled == size;
        return filled;
      });
      whole = whole && same();
    }
    ::close(file);
    if (!whole) return;
    const auto [crc, adler] = checksums_of(bytes, true, kBackgroundThreads);
    store_identity(seen.identity, PlainKey{bytes.size(), crc, adler});
  });
}

void AnswerCopies::keep(const PlainKey& key, std::string compressed) {
  if (key.size < kCopyFromBytes || compressed.size() < kTrailerBytes) return;
  jobs_.post([this, key, compressed = std::move(compressed)] { store(key, compressed); });
}

void AnswerCopies::make(std::string plain) {
  if (plain.size() < kCopyFromBytes) return;
  jobs_.post([this, plain = std::move(plain)] {
    if (auto compressed = gzip_compress(plain, kBackgroundThreads)) store(key_of(plain), *compressed);
  });
}

void AnswerCopies::settle() { jobs_.settle(); }

void AnswerCopies::store(const PlainKey& key, const std::string& compressed) const {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) return;
  fs::permissions(folder_, fs::perms::owner_all, error);
  const std::string name = copy_name(key, checksums_of(compressed, false, kBackgroundThreads).first);
  if (write_whole(folder_, name, compressed)) drop_oldest();
}

void AnswerCopies::store_identity(const FileIdentity& identity, const PlainKey& key) const {
  if (copies_of(key).empty()) return;
  write_whole(folder_, identity_name(key), identity_text(identity));
}

void AnswerCopies::drop_oldest() const {
  std::vector<std::pair<fs::file_time_type, fs::path>> copies;
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    const std::string name = entry.path().filename().string();
    const auto written = entry.last_write_time(error);
    if (error || !entry.is_regular_file(error)) continue;
    if (name.find(kPartMarker) != std::string::npos) {
      if (now - written > kAbandonedPartAge) fs::remove(entry.path(), error);
    } else if (name.ends_with(kCopySuffix)) {
      copies.emplace_back(written, entry.path());
    }
  }
  if (copies.size() > kept_) {
    std::ranges::sort(copies, std::greater{}, &decltype(copies)::value_type::first);
    for (auto it = copies.begin() + static_cast<std::ptrdiff_t>(kept_); it != copies.end(); ++it) {
      fs::remove(it->second, error);
    }
    copies.resize(kept_);
  }
  // An identity whose copy is gone goes with it.
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    const std::string name = entry.path().filename().string();
    const auto key = identity_key(name);
    if (!key) continue;
    const std::string prefix = key_prefix(*key);
    const bool copied = std::ranges::any_of(
        copies, [&](const auto& copy) { return copy.second.filename().string().starts_with(prefix); });
    if (!copied) fs::remove(entry.path(), error);
  }
}

}  // namespace corvane
