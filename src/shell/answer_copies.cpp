#include "shell/answer_copies.hpp"

#include <sodium.h>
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
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "base/huge_pages.hpp"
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

// A copy is the gzip stream sent to the page, sealed by what follows it in the
// file: a mark, the digest of the plain bytes it stands for, and the digest of
// everything before this last one. A copy is checked by these digests alone:
// hashing the file read and the copy costs a fraction of decompressing the
// copy to compare it, and the digests tell a stale copy (other plain bytes) and
// a damaged one (not the bytes written) just as surely.
constexpr std::string_view kSealMark = "CvS1";
constexpr std::size_t kDigestBytes = crypto_generichash_BYTES;
constexpr std::size_t kSealBytes = kSealMark.size() + 2 * kDigestBytes;
// Digests are made of the digests of chunks of this size, side by side.
constexpr std::size_t kDigestChunkBytes = kAnswerPieceBytes;

using Digest = std::array<unsigned char, kDigestBytes>;
static_assert(kDigestBytes == 32, "AnswerCopies::store takes a digest of 32 bytes");

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::size_t chunk_count(std::size_t bytes) {
  return std::max<std::size_t>(1, (bytes + kDigestChunkBytes - 1) / kDigestChunkBytes);
}

std::string_view chunk_of(std::string_view bytes, std::size_t i) {
  return bytes.substr(std::min(bytes.size(), i * kDigestChunkBytes), kDigestChunkBytes);
}

Digest digest_of(std::string_view bytes) {
  Digest digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  return digest;
}

// The digest of `size` bytes whose chunks have the digests `chunks`: their count and those digests, hashed.
Digest joined_digest(std::size_t size, const std::vector<Digest>& chunks) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kDigestBytes);
  std::array<unsigned char, 8> length{};
  for (std::size_t i = 0; i < length.size(); ++i) length[i] = static_cast<unsigned char>((size >> (8 * i)) & 0xff);
  crypto_generichash_update(&state, length.data(), length.size());
  for (const auto& chunk : chunks) crypto_generichash_update(&state, chunk.data(), chunk.size());
  Digest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// The digests of several byte ranges at once, their chunks hashed side by side.
std::vector<Digest> digests_of(const std::vector<std::string_view>& ranges, unsigned max_threads) {
  std::vector<std::pair<std::size_t, std::size_t>> chunks;
  std::vector<std::vector<Digest>> parts(ranges.size());
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    parts[r].resize(chunk_count(ranges[r].size()));
    for (std::size_t i = 0; i < parts[r].size(); ++i) chunks.emplace_back(r, i);
  }
  for_each_piece(chunks.size(), max_threads, [&](std::size_t at) {
    const auto [r, i] = chunks[at];
    parts[r][i] = digest_of(chunk_of(ranges[r], i));
  });
  std::vector<Digest> digests;
  for (std::size_t r = 0; r < ranges.size(); ++r) digests.push_back(joined_digest(ranges[r].size(), parts[r]));
  return digests;
}

std::string_view digest_view(const Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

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

// One piece's raw deflate data decompressed on its own; nothing unless it
// gives exactly `plain_size` bytes and ends as its place in the stream asks.
std::optional<std::string> inflated(std::string_view piece, std::size_t plain_size, bool last) {
  z_stream stream{};
  if (inflateInit2(&stream, kRawDeflateWindowBits) != Z_OK) return std::nullopt;
  std::string out;
  int status = Z_OK;
  // One byte of room more than expected shows a piece that holds more.
  out.resize_and_overwrite(plain_size + 1, [&](char* data, std::size_t room) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    stream.next_out = reinterpret_cast<Bytef*>(data);
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_SYNC_FLUSH);
    return static_cast<std::size_t>(stream.total_out);
  });
  // Only the last piece ends the stream: a reader of one gzip stream stops at the first end.
  const bool ended_right = last ? status == Z_STREAM_END : status == Z_OK;
  const bool whole = ended_right && stream.avail_in == 0 && out.size() == plain_size;
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  return out;
}

struct Piece {
  std::string_view packed;
  std::size_t plain_size;
};

// The pieces of `compressed`, a gzip stream of `plain_size` plain bytes laid
// out as `gzip_compress` writes it (a header listing the pieces, the pieces,
// the trailer); nothing when it is not laid out so.
std::optional<std::vector<Piece>> pieces_of(std::string_view compressed, std::size_t plain_size) {
  const std::size_t table_at = kFixedHeaderBytes + kExtraLengthBytes + kSubfieldHeadBytes;
  if (compressed.size() < table_at + kTrailerBytes) return std::nullopt;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(compressed[at]); };
  if (byte(0) != 0x1f || byte(1) != 0x8b || byte(2) != Z_DEFLATED || byte(3) != kExtraFieldFlag) return std::nullopt;
  const std::size_t extra_end = kFixedHeaderBytes + kExtraLengthBytes + little_endian(compressed, 10, 2);
  if (compressed.substr(12, 2) != kPieceTableId) return std::nullopt;
  const std::size_t table_bytes = little_endian(compressed, 14, 2);
  if (table_at + table_bytes != extra_end || table_bytes == 0 || table_bytes % kPieceEntryBytes != 0) {
    return std::nullopt;
  }
  std::vector<Piece> pieces;
  std::size_t at = extra_end;
  std::size_t plain_at = 0;
  for (std::size_t entry = table_at; entry < extra_end; entry += kPieceEntryBytes) {
    const std::size_t packed_size = little_endian(compressed, entry, 4);
    const std::size_t piece_plain = little_endian(compressed, entry + 4, 4);
    if (packed_size > compressed.size() - kTrailerBytes - at || piece_plain > plain_size - plain_at)
      return std::nullopt;
    pieces.push_back({compressed.substr(at, packed_size), piece_plain});
    at += packed_size;
    plain_at += piece_plain;
  }
  const bool sized_right =
      little_endian(compressed, compressed.size() - 4, 4) == static_cast<std::uint32_t>(plain_size & 0xffffffffu);
  if (at + kTrailerBytes != compressed.size() || plain_at != plain_size || !sized_right) return std::nullopt;
  return pieces;
}

// The digest of the plain bytes that `compressed` (see `pieces_of`) stands for,
// made by decompressing its pieces; nothing when they do not decompress to
// `plain_size` bytes, or are not cut where the digest's chunks are.
std::optional<Digest> plain_digest_of(std::string_view compressed, std::size_t plain_size) {
  const auto pieces = pieces_of(compressed, plain_size);
  if (!pieces || pieces->size() != chunk_count(plain_size)) return std::nullopt;
  std::vector<Digest> chunks(pieces->size());
  std::atomic<bool> whole{true};
  for_each_piece(pieces->size(), kBackgroundThreads, [&](std::size_t i) {
    const Piece& piece = (*pieces)[i];
    const bool last = i + 1 == pieces->size();
    const std::size_t expected = last ? plain_size - i * kDigestChunkBytes : kDigestChunkBytes;
    const auto plain = piece.plain_size == expected ? inflated(piece.packed, expected, last) : std::nullopt;
    if (plain)
      chunks[i] = digest_of(*plain);
    else
      whole = false;
  });
  if (!whole) return std::nullopt;
  return joined_digest(plain_size, chunks);
}

// What a stored copy holds against the plain bytes it is looked up for.
enum class Verdict {
  same,     // exactly the plain bytes
  other,    // other bytes of the same size: another file's copy, left alone
  damaged,  // not the bytes written, or not a copy at all
};

// Checks `copy`, a sealed copy (see kSealMark) found for plain bytes of `plain`'s size.
Verdict check_copy(std::string_view copy, std::string_view plain) {
  if (copy.size() < kSealBytes || !sodium_ready()) return Verdict::damaged;
  const std::size_t stream_end = copy.size() - kSealBytes;
  if (copy.substr(stream_end, kSealMark.size()) != kSealMark) return Verdict::damaged;
  const std::string_view plain_sealed = copy.substr(stream_end + kSealMark.size(), kDigestBytes);
  const std::string_view copy_sealed = copy.substr(copy.size() - kDigestBytes);
  const auto digests =
      digests_of({copy.substr(0, copy.size() - kDigestBytes), plain}, std::numeric_limits<unsigned>::max());
  if (digest_view(digests[0]) != copy_sealed || !pieces_of(copy.substr(0, stream_end), plain.size())) {
    return Verdict::damaged;
  }
  return digest_view(digests[1]) == plain_sealed ? Verdict::same : Verdict::other;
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
  // A large vault's copy is tens of megabytes: backed by huge pages, it is not filled a fault at a time.
  bytes.resize_and_overwrite(static_cast<std::size_t>(size), [](char* data, std::size_t room) {
    advise_huge_pages(data, room);
    return room;
  });
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

}  // namespace

AnswerCopies::AnswerCopies(std::filesystem::path folder, std::size_t kept) : folder_(std::move(folder)), kept_(kept) {}

AnswerCopies::~AnswerCopies() {
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

std::optional<std::string> AnswerCopies::find(std::string_view plain) const {
  if (plain.size() < kCopyFromBytes) return std::nullopt;
  // Found by size first: bytes with no copy of their size cost nothing more.
  std::vector<fs::path> candidates;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder_, ignored)) {
    if (named_checksum(entry.path().filename().string(), plain.size())) candidates.push_back(entry.path());
  }
  for (const auto& path : candidates) {
    // No copy is larger than its plain bytes compressed at the worst (stored blocks), and its seal.
    auto copy = read_whole(path, plain.size() + plain.size() / 16 + (1u << 20) + kSealBytes);
    const Verdict verdict = copy ? check_copy(*copy, plain) : Verdict::damaged;
    if (verdict == Verdict::same) {
      // Used again: the last to be dropped.
      fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
      copy->resize(copy->size() - kSealBytes);
      return copy;
    }
    if (verdict == Verdict::damaged && (copy || fs::exists(path, ignored))) fs::remove(path, ignored);
  }
  return std::nullopt;
}

void AnswerCopies::keep(std::size_t plain_size, std::string compressed) {
  if (plain_size < kCopyFromBytes || compressed.size() < kTrailerBytes) return;
  enqueue([this, plain_size, compressed = std::move(compressed)]() mutable {
    // The plain bytes' digest from the copy itself, decompressed here rather than on the answer's way.
    if (!sodium_ready()) return;
    if (const auto digest = plain_digest_of(compressed, plain_size)) store(plain_size, std::move(compressed), *digest);
  });
}

void AnswerCopies::make(std::string plain) {
  if (plain.size() < kCopyFromBytes) return;
  enqueue([this, plain = std::move(plain)] {
    if (!sodium_ready()) return;
    auto compressed = gzip_compress(plain, kBackgroundThreads);
    if (!compressed) return;
    const auto digest = digests_of({plain}, kBackgroundThreads);
    store(plain.size(), std::move(*compressed), digest[0]);
  });
}

void AnswerCopies::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void AnswerCopies::enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(job));
  if (!worker_.joinable()) worker_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
  changed_.notify_all();
}

void AnswerCopies::run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, stop, [this] { return !queue_.empty(); });
    if (queue_.empty()) return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      job();
    } catch (const std::exception&) {
      // Out of memory or disk: the copy is not kept, and the answer is compressed when read.
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void AnswerCopies::store(std::size_t plain_size, std::string compressed,
                         const std::array<unsigned char, 32>& plain_digest) const {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) return;
  fs::permissions(folder_, fs::perms::owner_all, error);
  const std::uint32_t checksum = little_endian(compressed, compressed.size() - 8, 4);
  const std::string name = copy_name(plain_size, checksum);
  compressed += kSealMark;
  compressed += digest_view(plain_digest);
  compressed += digest_view(digests_of({compressed}, kBackgroundThreads)[0]);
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
