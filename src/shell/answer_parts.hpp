#pragma once

// Large answers cross to the page mostly as calls of a function in it. WebKit
// hands a custom scheme's answer to the page in small pieces, a message
// between processes and a turn of both main loops each, so a large body
// crosses at the pace of those turns (tens of megabytes take about a second).
// A function the shell calls in the page, with a string argument, crosses as
// one message however long the string. So a large answer to a page whose
// bridge can take it in parts (it sends the x-corvane-accept-parts header with
// an id of its own) goes through the scheme as an empty body with a header
// telling the layout, and each part as a call that hands the page that part's
// bytes in base64 under the id. The answer's status, content type and bytes
// (once put together) stay as they are.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.hpp"

namespace corvane {

/// The request header by which the page's bridge accepts answers in parts:
/// the id (32 lower-case hexadecimal digits) its parts are handed over under.
inline constexpr std::string_view kAcceptPartsHeader = "x-corvane-accept-parts";

/// The answer header of an answer sent in parts: "<count> <total bytes> <part bytes>".
inline constexpr std::string_view kAnswerPartsHeader = "X-Corvane-Parts";

/// Answers are cut in parts of this many bytes (the last may be shorter).
/// Parts this small let the page start on the first bytes early and keep each
/// call's run short (a few milliseconds); each still crosses as one message.
inline constexpr std::size_t kAnswerPartBytes = 1024 * 1024;

/// Answers from this size go in parts (one part, up to a megabyte, is still
/// one message against a hundred and more through the scheme).
inline constexpr std::size_t kPartedFromBytes = 64 * 1024;

/// The page's id in an accept-parts header, or nothing when it is not one (the
/// answer then goes whole): 32 lower-case hexadecimal digits, as the bridge makes them.
std::optional<std::string> part_id(std::string_view header);

/// The parts of `body`, in order, each in base64.
std::vector<std::string> answer_parts(std::string_view body);

}  // namespace corvane
