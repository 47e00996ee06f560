#include "shell/answer_encoding.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/huge_pages.hpp"

namespace corvane {

namespace {

// Speed over size: at level 1 a note's text shrinks to about a fifth, and
// higher levels cost several times the time for a few per cent.
constexpr int kCompressionLevel = 1;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
// The page waits for a large answer while it is compressed: one thread per
// core compresses its pieces, up to this many (four made a warm opening's
// cache arrive tens of milliseconds later on a busy eight-core machine).
constexpr unsigned kMaxPieceThreads = 8;
static_assert(kAnswerPieceBytes < UINT_MAX / 2, "zlib takes a piece in one call");
constexpr std::size_t kFlushMarkerBytes = 16;

// Magic, deflate, flags, time (none), extra flags, operating system (unknown).
constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b, 8};
constexpr unsigned char kNoFlags = 0;
constexpr unsigned char kExtraFieldFlag = 4;
constexpr unsigned char kGzipHeaderRest[] = {0, 0, 0, 0, 0, 0xff};
constexpr std::size_t kGzipHeaderBytes = 10;
constexpr std::size_t kLengthBytes = 2;
constexpr std::size_t kPieceEntryBytes = 8;
constexpr std::size_t kMaxExtraFieldBytes = 0xffff;

// One piece as raw deflate data. A piece that is not the last ends with a
// sync flush (byte-aligned, the stream left open), so the pieces joined in
// order are one deflate stream.
bool deflate_piece(std::string_view piece, bool last, std::string& out) {
  z_stream stream{};
  if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  // deflateBound does not count the sync flush's marker; a few bytes cover it.
  // The room is left unwritten until used: zeroing all of it touched several
  // times the memory the compressed bytes need.
  const std::size_t room = deflateBound(&stream, static_cast<uLong>(piece.size())) + kFlushMarkerBytes;
  bool ok = false;
  out.resize_and_overwrite(room, [&](char* data, std::size_t size) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    stream.next_out = reinterpret_cast<Bytef*>(data);
    stream.avail_out = static_cast<uInt>(size);
    const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Output room left over means the flush was written whole.
    ok = last ? status == Z_STREAM_END : status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    return static_cast<std::size_t>(stream.total_out);
  });
  deflateEnd(&stream);
  return ok;
}

void append_le32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
}

void append_le16(std::string& out, std::size_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// The gzip header, with the table of pieces in its extra field when it fits there.
std::string gzip_header(const std::vector<std::string>& compressed, const std::vector<std::string_view>& pieces) {
  const std::size_t table = kPieceTableId.size() + kLengthBytes + pieces.size() * kPieceEntryBytes;
  const bool with_table = table <= kMaxExtraFieldBytes;
  std::string header(reinterpret_cast<const char*>(kGzipMagic), sizeof(kGzipMagic));
  header += static_cast<char>(with_table ? kExtraFieldFlag : kNoFlags);
  header.append(reinterpret_cast<const char*>(kGzipHeaderRest), sizeof(kGzipHeaderRest));
  if (!with_table) return header;
  append_le16(header, table);
  header += kPieceTableId;
  append_le16(header, table - kPieceTableId.size() - kLengthBytes);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    append_le32(header, static_cast<std::uint32_t>(compressed[i].size()));
    append_le32(header, static_cast<std::uint32_t>(pieces[i].size()));
  }
  return header;
}

}  // namespace

bool accepts_gzip(const std::map<std::string, std::string>& headers) {
  const auto found = headers.find(std::string(kAcceptEncodingHeader));
  return found != headers.end() && found->second.find(kGzipEncoding) != std::string::npos;
}

void for_each_piece(std::size_t count, unsigned max_threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t helpers_wanted =
      std::min<std::size_t>({std::max<std::size_t>(count, 1), std::max(1u, max_threads), cores}) - 1;
  std::vector<std::jthread> helpers;
  try {
    while (helpers.size() < helpers_wanted) helpers.emplace_back(drain);
  } catch (const std::system_error&) {
    // No thread to spare: the pieces left are worked on this one.
  }
  drain();
}

std::optional<std::string> gzip_compress(std::string_view data, unsigned max_threads, std::size_t piece_bytes) {
  piece_bytes = std::clamp<std::size_t>(piece_bytes, 1, kAnswerPieceBytes);
  const std::size_t count = std::max<std::size_t>(1, (data.size() + piece_bytes - 1) / piece_bytes);
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    pieces.push_back(data.substr(i * piece_bytes, piece_bytes));
  }
  std::vector<std::string> compressed(count);
  std::vector<uLong> checksums(count);
  std::vector<char> ok(count, 0);
  for_each_piece(count, std::min(max_threads, kMaxPieceThreads), [&](std::size_t i) {
    ok[i] = deflate_piece(pieces[i], i + 1 == count, compressed[i]);
    checksums[i] = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(pieces[i].data()),
                         static_cast<uInt>(pieces[i].size()));
  });
  if (std::ranges::find(ok, 0) != ok.end()) return std::nullopt;

  const std::string header = gzip_header(compressed, pieces);
  uLong checksum = checksums[0];
  std::size_t total = header.size() + 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) checksum = crc32_combine(checksum, checksums[i], static_cast<z_off_t>(pieces[i].size()));
    total += compressed[i].size();
  }
  std::string out;
  out.reserve(total);
  advise_huge_pages(out.data(), total);
  out += header;
  for (const auto& piece : compressed) out += piece;
  append_le32(out, static_cast<std::uint32_t>(checksum));
  append_le32(out, static_cast<std::uint32_t>(data.size() & 0xffffffffu));
  return out;
}

}  // namespace corvane
