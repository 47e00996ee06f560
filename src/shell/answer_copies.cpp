#include "shell/answer_copies.hpp"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include "shell/answer_encoding.hpp"

namespace corvane {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCopySuffix = ".gz";
constexpr std::string_view kPartMarker = ".part-";
// A part file this old was left by a process that ended while writing it.
constexpr auto kAbandonedPartAge = std::chrono::hours(1);
// Copies made in the background share the machine with the page: a few threads, not every core.
constexpr unsigned kBackgroundThreads = 4;
constexpr std::size_t kFixedHeaderBytes = 10;
constexpr std::size_t kExtraLengthBytes = 2;
constexpr std::size_t kSubfieldHeadBytes = 4;
constexpr std::size_t kPieceEntryBytes = 8;
constexpr std::size_t kTrailerBytes = 8;
constexpr int kRawDeflateWindowBits = -15;
constexpr unsigned char kExtraFieldFlag = 4;

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// Copies are named for their plain bytes: their size, then their CRC-32, in hexadecimal.
std::string size_prefix(std::size_t plain_size) {
  std::array<char, 24> prefix{};
  std::snprintf(prefix.data(), prefix.size(), "%zx-", plain_size);
  return prefix.data();
}

std::string copy_name(std::size_t plain_size, std::uint32_t checksum) {
  std::array<char, 12> hex{};
  std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(checksum));
  return size_prefix(plain_size) + hex.data() + std::string(kCopySuffix);
}

// Whether one piece's raw deflate data decompresses on its own to exactly `expected`.
bool inflates_to(std::string_view piece, std::string_view expected, bool last) {
  z_stream stream{};
  if (inflateInit2(&stream, kRawDeflateWindowBits) != Z_OK) return false;
  // One byte of room more than expected shows a piece that holds more.
  const std::size_t room = expected.size() + 1;
  const auto out = std::make_unique_for_overwrite<char[]>(room);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  stream.avail_in = static_cast<uInt>(piece.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.get());
  stream.avail_out = static_cast<uInt>(room);
  const int status = inflate(&stream, Z_SYNC_FLUSH);
  // Only the last piece ends the stream: a reader of one gzip stream stops at the first end.
  const bool ended_right = last ? status == Z_STREAM_END : status == Z_OK;
  const bool same = ended_right && stream.avail_in == 0 && stream.total_out == expected.size() &&
                    std::memcmp(out.get(), expected.data(), expected.size()) == 0;
  inflateEnd(&stream);
  return same;
}

// What a stored copy holds against the plain bytes it is looked up for.
enum class Verdict {
  same,     // exactly the plain bytes
  other,    // other bytes of the same size: another file's copy, left alone
  damaged,  // named for these bytes but not holding them (stale or damaged)
};

// Checks `compressed`, a copy named for plain bytes of `plain`'s size whose
// CRC-32 is `named`, laid out as `gzip_compress` writes it (a header listing
// the pieces, the pieces, the trailer). One pass over the pieces side by
// side both sums the plain bytes' CRC-32 and decompresses each piece against them.
Verdict check_copy(std::string_view compressed, std::string_view plain, std::uint32_t named) {
  const std::size_t table_at = kFixedHeaderBytes + kExtraLengthBytes + kSubfieldHeadBytes;
  if (compressed.size() < table_at + kTrailerBytes) return Verdict::damaged;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(compressed[at]); };
  if (byte(0) != 0x1f || byte(1) != 0x8b || byte(2) != Z_DEFLATED || byte(3) != kExtraFieldFlag) {
    return Verdict::damaged;
  }
  const std::size_t extra_end = kFixedHeaderBytes + kExtraLengthBytes + little_endian(compressed, 10, 2);
  if (compressed.substr(12, 2) != kPieceTableId) return Verdict::damaged;
  const std::size_t table_bytes = little_endian(compressed, 14, 2);
  if (table_at + table_bytes != extra_end || table_bytes == 0 || table_bytes % kPieceEntryBytes != 0) {
    return Verdict::damaged;
  }
  struct Piece {
    std::string_view packed;
    std::string_view plain;
  };
  std::vector<Piece> pieces;
  std::size_t at = extra_end;
  std::size_t plain_at = 0;
  for (std::size_t entry = table_at; entry < extra_end; entry += kPieceEntryBytes) {
    const std::size_t packed_size = little_endian(compressed, entry, 4);
    const std::size_t plain_size = little_endian(compressed, entry + 4, 4);
    if (packed_size > compressed.size() - kTrailerBytes - at || plain_size > plain.size() - plain_at) {
      return Verdict::damaged;
    }
    pieces.push_back({compressed.substr(at, packed_size), plain.substr(plain_at, plain_size)});
    at += packed_size;
    plain_at += plain_size;
  }
  if (at + kTrailerBytes != compressed.size() || plain_at != plain.size()) return Verdict::damaged;
  std::vector<uLong> checksums(pieces.size());
  std::atomic<bool> same{true};
  for_each_piece(pieces.size(), std::numeric_limits<unsigned>::max(), [&](std::size_t i) {
    const auto piece = pieces[i].plain;
    checksums[i] =
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
    if (same && !inflates_to(pieces[i].packed, piece, i + 1 == pieces.size())) same = false;
  });
  uLong checksum = checksums[0];
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    checksum = crc32_combine(checksum, checksums[i], static_cast<z_off_t>(pieces[i].plain.size()));
  }
  if (static_cast<std::uint32_t>(checksum) != named) return Verdict::other;
  const bool trailer_right =
      little_endian(compressed, compressed.size() - 8, 4) == named &&
      little_endian(compressed, compressed.size() - 4, 4) == static_cast<std::uint32_t>(plain.size() & 0xffffffffu);
  return same && trailer_right ? Verdict::same : Verdict::damaged;
}

// The CRC-32 in the name of a copy of `plain_size` bytes, or nothing when the name is not one.
std::optional<std::uint32_t> named_checksum(std::string_view name, std::size_t plain_size) {
  const std::string prefix = size_prefix(plain_size);
  if (!name.starts_with(prefix) || !name.ends_with(kCopySuffix)) return std::nullopt;
  const std::string_view hex = name.substr(prefix.size(), name.size() - prefix.size() - kCopySuffix.size());
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (error != std::errc() || end != hex.data() + hex.size() || hex.size() != 8) return std::nullopt;
  return value;
}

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

}  // namespace

AnswerCopies::AnswerCopies(std::filesystem::path folder, std::size_t kept) : folder_(std::move(folder)), kept_(kept) {}

AnswerCopies::~AnswerCopies() = default;

std::optional<std::string> AnswerCopies::find(std::string_view plain) const {
  if (plain.size() < kCopyFromBytes) return std::nullopt;
  // Found by size first: bytes with no copy of their size cost nothing more.
  std::vector<std::pair<fs::path, std::uint32_t>> candidates;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder_, ignored)) {
    if (auto named = named_checksum(entry.path().filename().string(), plain.size())) {
      candidates.emplace_back(entry.path(), *named);
    }
  }
  for (const auto& [path, named] : candidates) {
    // No copy is larger than its plain bytes compressed at the worst (stored blocks).
    auto copy = read_whole(path, plain.size() + plain.size() / 16 + (1u << 20));
    const Verdict verdict = copy ? check_copy(*copy, plain, named) : Verdict::damaged;
    if (verdict == Verdict::same) {
      // Used again: the last to be dropped.
      fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
      return copy;
    }
    if (verdict == Verdict::damaged && (copy || fs::exists(path, ignored))) fs::remove(path, ignored);
  }
  return std::nullopt;
}

void AnswerCopies::keep(std::size_t plain_size, std::string compressed) {
  if (plain_size < kCopyFromBytes || compressed.size() < kTrailerBytes) return;
  jobs_.post([this, plain_size, compressed = std::move(compressed)] { store(plain_size, compressed); });
}

void AnswerCopies::make(std::string plain) {
  if (plain.size() < kCopyFromBytes) return;
  jobs_.post([this, plain = std::move(plain)] {
    if (auto compressed = gzip_compress(plain, kBackgroundThreads)) store(plain.size(), *compressed);
  });
}

void AnswerCopies::settle() { jobs_.settle(); }

void AnswerCopies::store(std::size_t plain_size, const std::string& compressed) const {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) return;
  fs::permissions(folder_, fs::perms::owner_all, error);
  const std::uint32_t checksum = little_endian(compressed, compressed.size() - 8, 4);
  const std::string name = copy_name(plain_size, checksum);
  // Written whole under another name, then renamed: a copy is never seen half-written.
  const fs::path part = folder_ / ("." + name + std::string(kPartMarker) + std::to_string(::getpid()));
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(compressed.data(), static_cast<std::streamsize>(compressed.size()));
    out.close();
    if (!out) {
      fs::remove(part, error);
      return;
    }
  }
  fs::rename(part, folder_ / name, error);
  if (error) fs::remove(part, error);
  drop_oldest();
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
  if (copies.size() <= kept_) return;
  std::ranges::sort(copies, std::greater{}, &decltype(copies)::value_type::first);
  for (auto it = copies.begin() + static_cast<std::ptrdiff_t>(kept_); it != copies.end(); ++it) {
    fs::remove(it->second, error);
  }
}

}  // namespace corvane
