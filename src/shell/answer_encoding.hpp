#pragma once

// Large answers travel to the page gzip-compressed. WebKit hands a custom
// scheme's body to the page in small pieces, each a message between
// processes, so the time of a large answer grows with its bytes far faster
// than compressing and decompressing them costs. Only a page whose bridge says
// it can decompress gets compressed answers; the answer's status, content type
// and content stay as they are, so callers see nothing change.

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

/// The request header by which the page's bridge accepts compressed answers ("gzip").
inline constexpr std::string_view kAcceptEncodingHeader = "x-corvane-accept-encoding";

/// The answer header naming the encoding of a compressed body.
inline constexpr std::string_view kAnswerEncodingHeader = "X-Corvane-Encoding";

/// The one encoding offered, and the value of both headers.
inline constexpr std::string_view kGzipEncoding = "gzip";

/// Large bodies are compressed in pieces of this many bytes, side by side.
/// Each piece restarts the compressor's history, which costs a little size;
/// pieces this large keep that loss small, and each is little enough for the
/// page to decompress between two frames.
inline constexpr std::size_t kAnswerPieceBytes = 1024 * 1024;

/// Answers that are made afresh and wanted soon (a batch of notes' texts,
/// about a megabyte, while an opening waits) are compressed in smaller pieces:
/// four or so threads share one answer, and the page has it sooner. Pieces of
/// this size still compress within a fraction of a per cent of whole ones.
inline constexpr std::size_t kBatchAnswerPieceBytes = 256 * 1024;

/// The id of the gzip header's extra subfield that lists the pieces: for each,
/// its compressed and its plain byte counts (32 bits each, least significant
/// byte first). Each piece is raw deflate data that decompresses on its own,
/// so a reader may decompress them apart and in any order; a reader that does
/// not know the subfield reads one ordinary gzip stream. Left out when the
/// table would not fit in the header.
inline constexpr std::string_view kPieceTableId = "Cp";

/// Bodies smaller than this go as they are: they cross in a few pieces anyway.
inline constexpr std::size_t kCompressFromBytes = 32 * 1024;

/// Whether a request's headers (names in lower case) accept gzip-compressed answers.
bool accepts_gzip(const std::map<std::string, std::string>& headers);

/// The gzip stream of `data`, fast rather than small; inputs larger than
/// `piece_bytes` are compressed in pieces of that size side by side (on at
/// most `max_threads` threads) into one ordinary gzip stream whose header
/// lists the pieces. Nothing when zlib
/// fails (out of memory), and the caller then sends `data` as it is.
std::optional<std::string> gzip_compress(std::string_view data,
                                         unsigned max_threads = std::numeric_limits<unsigned>::max(),
                                         std::size_t piece_bytes = kAnswerPieceBytes);

/// Calls `work` once for each of `count` pieces, side by side on at most
/// `max_threads` threads (the caller's among them); returns when all are done.
void for_each_piece(std::size_t count, unsigned max_threads, const std::function<void(std::size_t)>& work);

}  // namespace corvane
