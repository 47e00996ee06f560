#include "shell/body_encoding.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace corvane {

namespace {

// Gzip only (no zlib or raw deflate), with the largest window.
constexpr int kGzipWindowBits = 16 + 15;
constexpr std::size_t kTrailerBytes = 8;
// Output is taken in steps of this size, checked against the limit after each.
constexpr std::size_t kStepBytes = 1 << 20;

// The plain size a one-member stream names in its trailer: a hint for the
// room to reserve, trusted no further than the limit.
std::size_t size_hint(std::string_view body, std::size_t limit) {
  if (body.size() < kTrailerBytes) return 0;
  const auto* end = reinterpret_cast<const unsigned char*>(body.data() + body.size());
  const std::uint32_t size = static_cast<std::uint32_t>(end[-4]) | static_cast<std::uint32_t>(end[-3]) << 8 |
                             static_cast<std::uint32_t>(end[-2]) << 16 | static_cast<std::uint32_t>(end[-1]) << 24;
  return std::min<std::size_t>(size, limit);
}

struct InflateEnd {
  void operator()(z_stream* stream) const { inflateEnd(stream); }
};

}  // namespace

std::expected<std::string, BodyDecodeError> gunzip_body(std::string_view body, std::size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return std::unexpected(BodyDecodeError::damaged);
  const std::unique_ptr<z_stream, InflateEnd> ended(&stream);

  std::string out;
  out.reserve(size_hint(body, limit));
  std::size_t at = 0;  // bytes of `body` consumed
  std::size_t filled = 0;
  while (true) {
    // Room for one more step, never past one byte over the limit (which tells an overflow).
    const std::size_t room = std::min(kStepBytes, limit + 1 - filled);
    out.resize(filled + room);
    const std::size_t in_now = std::min<std::size_t>(body.size() - at, UINT_MAX);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
    stream.avail_in = static_cast<uInt>(in_now);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    at += in_now - stream.avail_in;
    filled += room - stream.avail_out;
    if (filled > limit) return std::unexpected(BodyDecodeError::too_large);
    if (status == Z_STREAM_END) {
      // Another member may follow; anything else after a member is damage.
      if (at == body.size()) break;
      if (inflateReset(&stream) != Z_OK) return std::unexpected(BodyDecodeError::damaged);
      continue;
    }
    if (status == Z_OK) continue;
    // Z_BUF_ERROR with room left means the input ended inside the stream.
    if (status == Z_BUF_ERROR && stream.avail_out == 0) continue;
    return std::unexpected(BodyDecodeError::damaged);
  }
  out.resize(filled);
  return out;
}

}  // namespace corvane
