#pragma once

// Large request bodies may come gzip-compressed: the page compresses a large
// binary write (the index cache) before sending it, since WebKit copies a
// custom scheme's request body between its processes on the page's thread,
// and fewer bytes hold the page for less time. The body is decompressed here
// before the command sees it, so the command writes exactly the bytes an
// uncompressed request would carry.

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace corvane {

/// The request header naming the encoding of a compressed body ("gzip").
inline constexpr std::string_view kBodyEncodingHeader = "x-corvane-body-encoding";

/// Why a compressed body gave no bytes.
enum class BodyDecodeError {
  too_large,  // it decompresses to more than the limit
  damaged,    // not gzip, cut short, failing its checksum, or followed by stray bytes
};

/// The bytes of a gzip body (one member, or several one after another), or
/// an error. Decompression stops as soon as the bytes pass `limit`, so a body
/// that would inflate to far more costs no more than the limit.
std::expected<std::string, BodyDecodeError> gunzip_body(std::string_view body, std::size_t limit);

}  // namespace corvane
