/*
 * Drives an IpcEndpoint with hand-built requests and checks status, headers, body and how many
 * commands or shell operations ran. The fixture registers commands on a router and builds a
 * two-entry operation table; its send method passes one request in and blocks until the single
 * answer arrives. Further tests call the gzip, base64 and part id functions directly. They decode
 * with zlib and a small base64 reader written here, so an encoder is checked against something
 * other than itself. Large answers are compared after undoing their compression or joining their
 * parts.
 */
#include "shell/ipc_endpoint.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

#include "shell/answer_encoding.hpp"
#include "shell/answer_parts.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Expected on answers to the app page, refusals such as 404 and 405 included, and absent when the
// origin itself is refused.
const std::pair<std::string, std::string> kCors = {"Access-Control-Allow-Origin", "corvane://localhost"};

// Builds a request that passes the origin check, so that a test can change one field and know what
// caused a refusal. The view flag keeps its default, which the accepted requests rely on.
IpcRequest post(std::string path, std::string body = "{}") {
  IpcRequest request;
  request.scheme = "ipc";
  request.method = "POST";
  request.origin = "corvane://localhost";
  request.path = std::move(path);
  request.body = std::move(body);
  return request;
}

// The bytes a gzip stream holds; fails the test when the stream is damaged
// (inflate checks the stream's checksum and length at its end).
std::string gunzip(std::string_view compressed) {
  z_stream stream{};
  // Window bits of 15 plus 16 make zlib accept a gzip wrapper and nothing else; a bare zlib or raw
  // deflate stream would fail.
  EXPECT_EQ(inflateInit2(&stream, 16 + 15), Z_OK);
  std::string out;
  char buffer[1 << 16];
  // zlib declares its input pointer without const by default, yet inflate does not write through
  // it, so the cast leaves the caller's bytes alone.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  int status = Z_OK;
  // Any status but Z_OK ends the loop. A truncated stream cannot loop forever: once no progress is
  // possible inflate returns Z_BUF_ERROR, and the check below fails.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  // inflate stops at the end of the first gzip member, so a body made of several members joined
  // together would leave input here and fail.
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip stream";
  inflateEnd(&stream);
  return out;
}

// Compares name and value exactly, including letter case, so a header with the right name but
// another value does not count.
bool has_header(const IpcAnswer& answer, const std::pair<std::string, std::string>& header) {
  return std::ranges::find(answer.headers, header) != answer.headers.end();
}

// A router with one counted command, and a table of two shell operations that
// count their runs.
class IpcEndpointTest : public ::testing::Test {
 protected:
  IpcEndpointTest() {
    // Echoes its arguments, so a test can see what the endpoint parsed, and counts its runs, so a
    // test can see that a refused request never got this far.
    router_.add("vault_list", ErrorFamily::vault,
                [this](CommandContext&, const CommandRequest& request) -> CommandResult {
                  ++command_runs_;
                  return CommandReply::of_json(Json{{"args", request.args}});
                });
    // Answer a text of the asked size, or an error record carrying it.
    auto sized_text = [](CommandContext&, const CommandRequest& request) -> CommandResult {
      std::string text;
      // Whole lines are added until the size is reached, then the resize cuts off the excess: for
      // size 10, one 19-byte line is added and cut to 10. Size 0 adds nothing.
      for (int line = 0; text.size() < request.args.value("size", std::size_t{0}); ++line) {
        text += "line " + std::to_string(line) + " of a \"note\"\n";
      }
      text.resize(request.args.value("size", std::size_t{0}));
      if (request.args.value("fail", false)) {
        return std::unexpected(CommandFailure{Json{{"code", "IO"}, {"message", text}}});
      }
      return CommandReply::of_text(std::move(text));
    };
    router_.add("vault_read_text", ErrorFamily::vault, sized_text);
    router_.add("vault_read_bytes", ErrorFamily::vault, sized_text);
    auto table = ShellOperationTable::build(
        {{"window", "set_title"}, {"window", "is_maximized"}},
        {{"window", "set_title",
          [this](const Json& args) -> std::expected<Json, ShellOperationRefusal> {
            // Counted before the title is checked, so a call refused with 400 still counts as a
            // run.
            ++operation_runs_;
            const auto title = args.find("title");
            if (title == args.end() || !title->is_string())
              return std::unexpected(ShellOperationRefusal{400, "no title"});
            return Json(nullptr);
          }},
         {"window", "is_maximized", [this](const Json&) -> std::expected<Json, ShellOperationRefusal> {
            ++operation_runs_;
            return Json(false);
          }}});
    // A constructor cannot use the ASSERT macros, which return from the function, so a table that
    // fails to build is reported by throwing.
    if (!table) throw std::logic_error(table.error());
    table_ = std::make_unique<ShellOperationTable>(std::move(*table));
    endpoint_ = std::make_unique<IpcEndpoint>(router_, *table_);
  }

  // Handles one request and waits for its single answer.
  IpcAnswer send(IpcRequest request) {
    // The callback shares ownership of the counter and the promise, so both stay valid if it is
    // called after this method has given up and thrown.
    auto replies = std::make_shared<std::atomic<int>>(0);
    auto answer = std::make_shared<std::promise<IpcAnswer>>();
    auto future = answer->get_future();
    endpoint_->handle(std::move(request), [replies, answer](IpcAnswer reply) {
      // Setting a promise twice throws, so a second reply is only counted here and then reported
      // by the check on the count.
      if (replies->fetch_add(1) == 0) answer->set_value(std::move(reply));
    });
    if (future.wait_for(10s) != std::future_status::ready) throw std::runtime_error("no answer");
    auto result = future.get();
    // Waiting for the router to go idle comes before reading the counter; otherwise a second reply
    // from a command still running could be missed.
    EXPECT_TRUE(router_.wait_idle(10s));
    EXPECT_EQ(replies->load(), 1);
    return result;
  }

  CommandRouter router_;
  std::unique_ptr<ShellOperationTable> table_;
  // Declared after the router and the table it was built from, so it is destroyed before them.
  std::unique_ptr<IpcEndpoint> endpoint_;
  // Atomic because a command may run on another thread than the one that reads the count.
  std::atomic<int> command_runs_ = 0;
  int operation_runs_ = 0;
};

// Each case is tried on a command path and on a shell path, since both must be stopped by the same
// check. The origin has to match as a whole: an added port or a longer host that merely begins
// with the app's is refused, and the right origin does not help a request from another view.
TEST_F(IpcEndpointTest, RefusesRequestsNotFromTheAppPageBeforeRunningAnything) {
  struct Case {
    const char* label;
    std::optional<std::string> origin;
    bool from_app_view;
  };
  const std::vector<Case> cases = {
      {"a video player's frame", "https://www.youtube-nocookie.com", true},
      {"an opaque origin", "null", true},
      {"no origin", std::nullopt, true},
      {"the app origin with a port", "corvane://localhost:8080", true},
      {"a look-alike host", "corvane://localhost.evil.example", true},
      {"the app origin from another view", "corvane://localhost", false},
  };
  for (const auto& test : cases) {
    for (const auto* path : {"/vault_list", "/__shell/window/is_maximized"}) {
      auto request = post(path);
      request.origin = test.origin;
      request.from_app_view = test.from_app_view;
      // A value from screen means refusal. It has to be asked before the request is moved into
      // send.
      EXPECT_TRUE(endpoint_->screen(request).has_value()) << test.label;
      const auto answer = send(std::move(request));
      EXPECT_EQ(answer.status, 403) << test.label;
      EXPECT_EQ(answer.body, "Requests from this origin are not accepted") << test.label;
      // Without this header a browser does not let the foreign page read even the refusal.
      EXPECT_FALSE(has_header(answer, kCors)) << test.label;
    }
  }
  EXPECT_EQ(command_runs_, 0);
  EXPECT_EQ(operation_runs_, 0);
}

TEST_F(IpcEndpointTest, AnswersThePreflightAndRefusesOtherMethods) {
  auto preflight = post("/vault_list");
  preflight.method = "OPTIONS";
  const auto allowed = send(preflight);
  EXPECT_EQ(allowed.status, 204);
  EXPECT_TRUE(has_header(allowed, kCors));
  EXPECT_TRUE(has_header(allowed, {"Access-Control-Allow-Methods", "POST"}));
  // The list is compared as one string, so adding, removing or reordering an allowed header in the
  // endpoint means changing it here too.
  EXPECT_TRUE(
      has_header(allowed, {"Access-Control-Allow-Headers",
                           "content-type, x-corvane-root, x-corvane-path, x-corvane-expect, x-corvane-accept-encoding, "
                           "x-corvane-body-encoding, x-corvane-args, x-corvane-accept-parts"}));

  // The lower-case entry shows that the method is matched with its case; the empty one shows that
  // a missing method is not taken for POST.
  for (const auto* method : {"GET", "PUT", "DELETE", "post", ""}) {
    auto request = post("/vault_list");
    request.method = method;
    const auto answer = send(std::move(request));
    EXPECT_EQ(answer.status, 405) << method;
    EXPECT_EQ(answer.body, "Commands are sent with POST") << method;
    EXPECT_TRUE(has_header(answer, kCors)) << method;
  }
  auto other_scheme = post("/vault_list");
  other_scheme.scheme = "corvane";
  EXPECT_EQ(send(std::move(other_scheme)).status, 404);
  EXPECT_EQ(command_runs_, 0);
}

TEST_F(IpcEndpointTest, RoutesACommandAndAnswersWithTheAppOrigin) {
  const auto answer = send(post("/vault_list", R"({"rootId":"r"})"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "application/json");
  EXPECT_EQ(Json::parse(answer.body), (Json{{"args", {{"rootId", "r"}}}}));
  EXPECT_TRUE(has_header(answer, kCors));
  // Percent-encoded names are decoded before the lookup.
  EXPECT_EQ(send(post("/vault%5flist")).status, 200);
  // %5f is an underscore, so both requests reached vault_list and the count is two.
  EXPECT_EQ(command_runs_, 2);
}

TEST_F(IpcEndpointTest, HandsATextWriteItsHeaderArgumentsDecodedAndItsBodyUntouched) {
  // The handler keeps a reference to this local, so the command must have finished before the test
  // returns; send ensures that by waiting for the router to go idle.
  std::optional<CommandRequest> seen;
  router_.add("vault_write_text", ErrorFamily::vault,
              [&seen](CommandContext&, const CommandRequest& request) -> CommandResult {
                seen = request;
                return CommandReply::of_json(nullptr);
              });
  // The body looks like arguments and like percent-encoding: neither is decoded.
  const std::string body = R"({"rootId":"other","path":"%2e%2e/x.md"} caf\u00e9 %41)";
  auto request = post("/vault_write_text", body);
  // Decodes to {"rootId":"r","path":"café %.md"}: %C3%A9 is the UTF-8 form of é and %25 a plain
  // percent sign. Decoding must happen once, before the JSON is parsed.
  request.headers["x-corvane-args"] = "%7B%22rootId%22%3A%22r%22%2C%22path%22%3A%22caf%C3%A9%20%25.md%22%7D";
  EXPECT_EQ(send(std::move(request)).status, 200);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->args, (Json{{"rootId", "r"}, {"path", "caf\u00e9 %.md"}}));
  EXPECT_EQ(seen->body, body);

  auto not_json = post("/vault_write_text", "text");
  // Decodes to {nope, which is not JSON, so the request is refused before the handler and the text
  // in the body does not matter.
  not_json.headers["x-corvane-args"] = "%7Bnope";
  const auto refused = send(std::move(not_json));
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(refused.body.starts_with("invalid args for command `vault_write_text`")) << refused.body;
}

TEST_F(IpcEndpointTest, RefusesUnknownAndOversizedCommandNames) {
  // Longer than the endpoint repeats in its refusal: of these 200 characters the answer quotes the
  // first 128, followed by three dots.
  const std::string long_name(200, 'x');
  struct Case {
    std::string path;
    std::string text;
  };
  // Names are matched with their case, and a bare slash gives an empty name, which leaves two
  // spaces in a row in the text.
  const std::vector<Case> cases = {
      {"/vault_explode", "Command vault_explode not found"},
      {"/Vault_list", "Command Vault_list not found"},
      {"/vault_stat", "Command vault_stat not found"},  // in the table, but no body registered
      {"/", "Command  not found"},
      {"/" + long_name, "Command " + std::string(128, 'x') + "... not found"},
  };
  for (const auto& test : cases) {
    const auto answer = send(post(test.path));
    EXPECT_EQ(answer.status, 404) << test.path;
    EXPECT_EQ(answer.content_type, "text/plain; charset=utf-8") << test.path;
    EXPECT_EQ(answer.body, test.text) << test.path;
    EXPECT_TRUE(has_header(answer, kCors)) << test.path;
  }
  EXPECT_EQ(command_runs_, 0);
}

TEST_F(IpcEndpointTest, RunsOnlyTheShellOperationsOfItsTable) {
  const auto maximized = send(post("/__shell/window/is_maximized"));
  EXPECT_EQ(maximized.status, 200);
  EXPECT_EQ(maximized.body, "false");
  EXPECT_EQ(send(post("/__shell/window/set_title", R"({"title":"Notes"})")).status, 200);
  EXPECT_EQ(operation_runs_, 2);

  struct Case {
    std::string path;
    std::string text;
  };
  // The refusal joins the two path segments after the prefix with a dot. A missing segment counts
  // as empty, so a path with just window gives "window." and one with neither gives a lone dot.
  const std::vector<Case> unknown = {
      {"/__shell/fs/read_file", "fs.read_file not allowed"},
      {"/__shell/window/explode", "window.explode not allowed"},
      {"/__shell/updater/check", "updater.check not allowed"},
      {"/__shell/window", "window. not allowed"},
      {"/__shell/", ". not allowed"},
  };
  for (const auto& test : unknown) {
    const auto answer = send(post(test.path));
    EXPECT_EQ(answer.status, 403) << test.path;
    EXPECT_EQ(answer.body, test.text) << test.path;
  }
  EXPECT_EQ(operation_runs_, 2);

  const auto refused = send(post("/__shell/window/set_title", R"({"title":7})"));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "no title");
  const auto malformed = send(post("/__shell/window/set_title", "{nope"));
  EXPECT_EQ(malformed.status, 400);
  EXPECT_TRUE(malformed.body.starts_with("invalid args for command `window.set_title`")) << malformed.body;
  // The count rises from two to three: the numeric title reached the handler and was refused
  // there, while the malformed JSON was turned away before it.
  EXPECT_EQ(operation_runs_, 3);
  EXPECT_EQ(command_runs_, 0);
}

// Building compares the permitted pairs and the handlers in both directions and names the first
// mismatch as an error, so a permission without code, or code without a permission, yields no
// table at all.
TEST(ShellOperationTable, EveryPermittedOperationNeedsAHandlerAndEveryHandlerAPermission) {
  const ShellOperationHandler handler = [](const Json&) -> std::expected<Json, ShellOperationRefusal> {
    return Json(nullptr);
  };
  const auto missing =
      ShellOperationTable::build({{"window", "close"}, {"window", "minimize"}}, {{"window", "close", handler}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "the shell operation window.minimize is permitted but has no handler");

  const auto unpermitted =
      ShellOperationTable::build({{"window", "close"}}, {{"window", "close", handler}, {"fs", "read_file", handler}});
  ASSERT_FALSE(unpermitted.has_value());
  EXPECT_EQ(unpermitted.error(), "the shell operation fs.read_file has a handler but is not permitted");

  const auto table = ShellOperationTable::build({{"window", "close"}}, {{"window", "close", handler}});
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->size(), 1u);
  EXPECT_NE(table->find("window", "close"), nullptr);
  // Looking up a pair outside the table gives a null pointer, which callers have to test for.
  EXPECT_EQ(table->find("window", "minimize"), nullptr);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(AnswerEncoding, GzipRoundTripsEveryShapeOfInput) {
  std::string random_bytes(3 * 1024 * 1024 + 17, '\0');
  // A fixed seed gives the same bytes on each run. Unsigned arithmetic wraps without undefined
  // behaviour, and the top byte is used because the low bits of such a generator repeat after
  // short cycles.
  std::uint32_t state = 7;
  for (auto& byte : random_bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  std::string text;
  while (text.size() < 9 * 1024 * 1024) text += "## Heading\n- [ ] a task [[Some note]] #tag \"quoted\" émigré 京都\n";
  // The cases built from it sit on the piece boundary and one byte past it, where an off-by-one in
  // the splitting would lose or repeat a byte.
  const std::size_t piece = kAnswerPieceBytes;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"a short note", "# Title\n\nSome text.\n"},
      {"exactly one piece", text.substr(0, piece)},
      {"one piece and a byte", text.substr(0, piece + 1)},
      {"many pieces and a tail", text},
      {"bytes that do not compress", random_bytes},
      {"zero bytes", std::string(5 * 1024 * 1024, '\0')},
  };
  for (const auto& [label, input] : cases) {
    const auto compressed = gzip_compress(input);
    ASSERT_TRUE(compressed.has_value()) << label;
    EXPECT_EQ(gunzip(*compressed), input) << label;
  }
  // Dereferenced without a check because the loop has already asserted that this same text
  // compresses.
  EXPECT_LT(gzip_compress(text)->size(), text.size() / 4) << "text should shrink";
}

// The raw deflate data of one piece, which must decompress on its own to `plain_size` bytes.
std::string inflate_piece(std::string_view piece, std::size_t plain_size) {
  z_stream stream{};
  // Negative window bits select raw deflate, with neither header nor trailer, because a piece is
  // cut out of the middle of the gzip stream.
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  // One byte more than the table promises, so a piece that inflates to too much shows up as a
  // longer result instead of being cut to the expected size. It also gives an empty piece a buffer
  // to point at.
  std::string out(plain_size + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  stream.avail_in = static_cast<uInt>(piece.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_SYNC_FLUSH);
  // A piece without the stream's final block ends with Z_OK; the one that holds it ends with
  // Z_STREAM_END.
  EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "the piece holds more than its table entry says";
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

// Reads a little-endian number of up to four bytes: 08 01 at width 2 gives 8 + 256 = 264. The cast
// to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher bits. The
// caller must make sure the range lies inside the text.
std::uint32_t le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The plain bytes of a compressed body, read piece by piece as its header's
// table lists them, each piece decompressed apart; also the plain size of each.
std::pair<std::string, std::vector<std::size_t>> inflate_listed_pieces(std::string_view body) {
  // Equal to 4, not merely containing that bit: a stored file name or comment would set another
  // flag and move the data away from the offset computed below.
  EXPECT_EQ(static_cast<unsigned char>(body[3]), 4u) << "the header carries an extra field";
  // The fixed gzip header takes ten bytes. Then come the extra field's length at 10, the table's
  // id at 12, the table's length at 14 and its entries from 16.
  const std::size_t extra = le(body, 10, 2);
  EXPECT_EQ(body.substr(12, 2), kPieceTableId);
  // An entry is two four-byte numbers, the compressed and then the plain size. Three entries make
  // 24 bytes, an extra field of 28 with id and length, and a first piece at offset 40.
  const std::size_t entries = le(body, 14, 2) / 8;
  EXPECT_EQ(4 + entries * 8, extra);
  std::size_t at = 12 + extra;
  std::string joined;
  std::vector<std::size_t> plain_sizes;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t compressed_size = le(body, 16 + i * 8, 4);
    const std::size_t plain_size = le(body, 20 + i * 8, 4);
    joined += inflate_piece(body.substr(at, compressed_size), plain_size);
    plain_sizes.push_back(plain_size);
    at += compressed_size;
  }
  // The gzip trailer is eight bytes, a checksum and the plain length, so the listed sizes must add
  // up to everything before it.
  EXPECT_EQ(at + 8, body.size()) << "the pieces end where the trailer begins";
  return {joined, plain_sizes};
}

TEST(AnswerEncoding, TheHeaderListsPiecesThatDecompressApart) {
  std::string text;
  for (int line = 0; text.size() < 3 * kAnswerPieceBytes + 1234; ++line) {
    text += "- line " + std::to_string(line) + " of a note [[Link " + std::to_string(line % 97) + "]] #tag émigré\n";
  }
  for (const std::size_t piece : {kAnswerPieceBytes, kBatchAnswerPieceBytes}) {
    for (const std::string& input : {text, std::string("a short body"), std::string()}) {
      const auto compressed = gzip_compress(input, 3, piece);
      ASSERT_TRUE(compressed.has_value());
      const auto [joined, sizes] = inflate_listed_pieces(*compressed);
      EXPECT_EQ(joined, input);
      // Division rounded up, with at least one: an input of three pieces and a bit lists four, and
      // an empty input still lists one piece of zero bytes.
      EXPECT_EQ(sizes.size(), std::max<std::size_t>(1, (input.size() + piece - 1) / piece)) << piece;
      // Just the last piece may be short. Writing i + 1 on the left avoids subtracting from an
      // unsigned size.
      for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], piece);
      EXPECT_EQ(gunzip(*compressed), input) << "still one ordinary gzip stream";
    }
  }
}

// The value must be gzip under the bridge's own header name; the standard accept-encoding header
// does not count.
TEST(AnswerEncoding, AcceptsGzipOnlyWhenTheBridgeSaysSo) {
  EXPECT_TRUE(accepts_gzip({{"x-corvane-accept-encoding", "gzip"}}));
  EXPECT_FALSE(accepts_gzip({}));
  EXPECT_FALSE(accepts_gzip({{"x-corvane-accept-encoding", "br"}}));
  EXPECT_FALSE(accepts_gzip({{"accept-encoding", "gzip"}}));
}

TEST_F(IpcEndpointTest, CompressesLargeAnswersOnlyForAPageThatAcceptsIt) {
  const std::pair<std::string, std::string> encoding = {"X-Corvane-Encoding", "gzip"};
  const std::pair<std::string, std::string> exposed = {"Access-Control-Expose-Headers", "X-Corvane-Encoding"};
  struct Case {
    const char* label;
    std::size_t size;
    bool accepted;
    bool fail;
    bool compressed;
  };
  // The first and third cases differ just in whether the page accepts gzip, and the last stays one
  // byte under the size at which compression starts.
  const std::vector<Case> cases = {
      {"a large text to a page that decompresses", 3 * 1024 * 1024, true, false, true},
      {"a large error record", 256 * 1024, true, true, true},
      {"a large text to a caller that does not", 3 * 1024 * 1024, false, false, false},
      {"a small text", kCompressFromBytes - 1, true, false, false},
  };
  for (const auto& test : cases) {
    auto request = post("/vault_read_text", Json{{"size", test.size}, {"fail", test.fail}}.dump());
    request.headers["accept"] = "application/json, text/plain";
    if (test.accepted) request.headers["x-corvane-accept-encoding"] = "gzip";
    const auto answer = send(std::move(request));
    EXPECT_EQ(answer.status, test.fail ? 400 : 200) << test.label;
    EXPECT_EQ(answer.content_type, test.fail ? "application/json" : "text/plain; charset=utf-8") << test.label;
    EXPECT_TRUE(has_header(answer, kCors)) << test.label;
    EXPECT_EQ(has_header(answer, encoding), test.compressed) << test.label;
    // A page on another origin can read a custom header only if it is exposed, so without this one
    // it could not tell that the body is compressed.
    EXPECT_EQ(has_header(answer, exposed), test.compressed) << test.label;
    const std::string body = test.compressed ? gunzip(answer.body) : answer.body;
    if (test.fail) {
      const auto record = Json::parse(body);
      EXPECT_EQ(record["code"], "IO") << test.label;
      // Measured after parsing, because the quotes and line breaks in the message are escaped in
      // the JSON and make the record itself longer.
      EXPECT_EQ(record["message"].get<std::string>().size(), test.size) << test.label;
    } else {
      EXPECT_EQ(body.size(), test.size) << test.label;
      EXPECT_TRUE(body.starts_with("line 0 of a \"note\"\n")) << test.label;
    }
  }
}

TEST_F(IpcEndpointTest, CompressesABatchOfTextsInSmallPiecesAndAFilesBytesInLargeOnes) {
  for (const auto& [command, piece] :
       {std::pair{"/vault_read_text", kBatchAnswerPieceBytes}, std::pair{"/vault_read_bytes", kAnswerPieceBytes}}) {
    // The count expected below is a plain division without rounding up, so this size has to stay a
    // multiple of both piece sizes.
    const std::size_t size = 3 * kAnswerPieceBytes;
    auto request = post(command, Json{{"size", size}, {"fail", false}}.dump());
    request.headers["accept"] = "application/json, text/plain";
    request.headers["x-corvane-accept-encoding"] = "gzip";
    const auto answer = send(std::move(request));
    ASSERT_EQ(answer.status, 200) << command;
    const auto [joined, sizes] = inflate_listed_pieces(answer.body);
    EXPECT_EQ(joined.size(), size) << command;
    EXPECT_EQ(sizes.size(), size / piece) << command;
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Gives the first header whose name matches exactly, case included, and nothing when there is
// none, which keeps a missing header apart from an empty one.
std::optional<std::string> header_value(const IpcAnswer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The bytes of standard, padded base64; fails the test on any other character.
std::string from_base64(std::string_view text) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  EXPECT_EQ(text.size() % 4, 0u);
  std::string out;
  // Collects six bits per character and gives off a byte once eight are held. For "Zg==", 25 and
  // 32 make 1632; shifting off the four spare bits leaves 102, the letter f. Older bits run off
  // the top, and the mask drops what remains above the byte.
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const auto value = kAlphabet.find(c);
    EXPECT_NE(value, std::string_view::npos) << c;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xff);
    }
  }
  return out;
}

TEST_F(IpcEndpointTest, LargeAnswersGoInPartsOnlyToABridgeThatAsksAndPutTogetherUnchanged) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* label;
    std::size_t size;
    std::string accept_parts;
    bool gzip;
    bool fail;
    bool parted;
  };
  // Nine full parts and a remainder, so ten parts are expected and the last one is short.
  const std::size_t large = 9 * kAnswerPartBytes + 12345;
  // A body of exactly one part is still sent as a part, while a large error record goes whole even
  // when parts are accepted, as does any answer whose id is malformed.
  const std::vector<Case> cases = {
      {"a large text, parts accepted", large, id, false, false, true},
      {"a large text, parts not asked for", large, "", false, false, false},
      {"just under the size for parts", kPartedFromBytes - 1, id, false, false, false},
      {"one part", kAnswerPartBytes, id, false, false, true},
      {"a large error record", large, id, false, true, false},
      {"a large compressed answer", 24 * kAnswerPartBytes, id, true, false, true},
      // Ids not made as the bridge makes them are refused: the answer goes whole.
      {"an id with a quote", large, "0123456789abcdef0123456789abcde\"", false, false, false},
      {"an id too short", large, "0123", false, false, false},
      {"an id in capitals", large, "0123456789ABCDEF0123456789ABCDEF", false, false, false},
  };
  for (const auto& test : cases) {
    auto request = post("/vault_read_bytes", Json{{"size", test.size}, {"fail", test.fail}}.dump());
    request.headers["accept"] = "application/json, text/plain";
    if (test.gzip) request.headers[std::string(kAcceptEncodingHeader)] = "gzip";
    // The same request without parts answers the bytes the parts must make.
    const auto whole_answer = send(request);
    // An empty id in a case stands for a request without the header.
    if (!test.accept_parts.empty()) request.headers[std::string(kAcceptPartsHeader)] = test.accept_parts;
    auto first = send(std::move(request));
    EXPECT_EQ(first.status, test.fail ? 400 : 200) << test.label;
    EXPECT_EQ(first.status, whole_answer.status) << test.label;
    EXPECT_EQ(first.content_type, whole_answer.content_type) << test.label;
    const auto layout = header_value(first, kAnswerPartsHeader);
    EXPECT_EQ(layout.has_value(), test.parted) << test.label;
    EXPECT_EQ(header_value(first, kAnswerEncodingHeader).has_value(), test.gzip) << test.label;
    if (!test.parted) {
      EXPECT_TRUE(first.parts.empty()) << test.label;
      // Compared inside EXPECT_TRUE so that a failure does not print two bodies of this size.
      EXPECT_TRUE(first.body == whole_answer.body) << test.label;
      continue;
    }
    // Taken from the body as sent, so for the gzip case the layout counts compressed bytes, not
    // the text's.
    const auto total = whole_answer.body.size();
    const auto count = (total + kAnswerPartBytes - 1) / kAnswerPartBytes;
    // The layout header holds three numbers parted by spaces: how many parts, the total bytes
    // before base64, and the bytes in a full part.
    EXPECT_EQ(*layout, std::to_string(count) + " " + std::to_string(total) + " " + std::to_string(kAnswerPartBytes))
        << test.label;
    const auto exposed = header_value(first, "Access-Control-Expose-Headers");
    ASSERT_TRUE(exposed.has_value()) << test.label;
    EXPECT_NE(exposed->find("X-Corvane-Parts"), std::string::npos) << test.label;
    EXPECT_EQ(first.parts_id, id) << test.label;
    EXPECT_EQ(first.body, "") << test.label;
    ASSERT_EQ(first.parts.size(), count) << test.label;
    std::string whole;
    // Each part is base64 text of its own with its own padding, so it is decoded before joining;
    // decoding the joined text would stop at the first equals sign.
    for (const auto& part : first.parts) whole += from_base64(part);
    EXPECT_TRUE(whole == whole_answer.body) << test.label;
  }
}

TEST(AnswerParts, Base64RoundTripsEveryLengthAndByte) {
  // The last entry gives its length explicitly, since a string made from the bare literal would
  // end before the zero byte. It also produces a slash, one of the two signs in the alphabet.
  const std::vector<std::pair<std::string, std::string>> known = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [plain, text] : known) EXPECT_EQ(base64(plain), text) << text;
  std::string bytes;
  // As 37 is odd, any 256 steps in a row within one block reach all 256 byte values; the shifted
  // term moves each later block on by one, so the blocks differ.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 37 + (i >> 8)) & 0xff);
  // Lengths 0 to 40 meet each remainder of three several times, so endings with no, one and two
  // padding signs are all covered.
  for (std::size_t length = 0; length <= 40; ++length) {
    EXPECT_EQ(from_base64(base64(bytes.substr(0, length))), bytes.substr(0, length)) << length;
  }
  EXPECT_EQ(from_base64(base64(bytes)), bytes);
}

// An accepted id comes back unchanged. The refused ones include 31 and 33 digits, and one of the
// right length that ends in g, just past the hexadecimal digits.
TEST(AnswerParts, TakesOnlyIdsMadeAsTheBridgeMakesThem) {
  EXPECT_EQ(part_id("0123456789abcdef0123456789abcdef"), "0123456789abcdef0123456789abcdef");
  for (const auto* refused : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                              "0123456789abcdef0123456789abcdeg", "0123456789abcdef\");alert(1);//abcd"}) {
    EXPECT_EQ(part_id(refused), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace corvane
