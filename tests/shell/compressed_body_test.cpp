// Binary writes whose body crosses gzip-compressed: the endpoint decompresses
// them before the real vault commands run, over a real vault on disk.
#include <zlib.h>

#include <future>

#include "shell/body_encoding.hpp"
#include "shell/ipc_endpoint.hpp"
#include "vault/atomic_write.hpp"
#include "vault/error.hpp"
#include "vault_commands/command_fixture.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// The small write limit the endpoint is given here, so that passing it costs little.
constexpr std::size_t kLimit = 2 * 1024 * 1024;

// Makes one whole gzip member in a single deflate call. Separate calls can be joined to form a
// body of several members.
std::string gzip(std::string_view plain, int level = 6) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format; 15 is the largest window, 32 KiB.
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Room for the worst case, so that one call with Z_FINISH can reach the end of the stream. The
  // string is cut to the bytes really written afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Bytes that compress somewhat, with every byte value present.
std::string sample(std::size_t size) {
  std::string bytes(size, '\0');
  // As 131 is odd, i * 131 passes through all 256 values before it repeats: 0, 131, 6 and so on.
  // The i / 977 term shifts the pattern by one every 977 bytes, so it does not simply repeat
  // through a long sample.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return bytes;
}

// Puts an endpoint with the small limit in front of the fixture's router, so a request goes
// through decompression and then the real command, and the tests can compare the answer with what
// is on disk.
class CompressedBodies : public CommandTest {
 protected:
  void SetUp() override {
    id = open_vault("Vault");
    auto table = ShellOperationTable::build({}, {});
    ASSERT_TRUE(table.has_value());
    table_ = std::make_unique<ShellOperationTable>(std::move(*table));
    endpoint_ = std::make_unique<IpcEndpoint>(router, *table_, kLimit);
  }
  // The endpoint goes first, while the table and the router it was built with still exist.
  void TearDown() override { endpoint_.reset(); }

  // Sends one write and waits for the answer. The path goes into its header as given, so callers
  // percent-encode it themselves; passing nullopt for the encoding leaves that header out and
  // sends a plain body.
  IpcAnswer write(const std::string& path, std::string body, std::optional<std::string> encoding = "gzip",
                  std::string command = "/vault_write_bytes") {
    IpcRequest request;
    request.scheme = "ipc";
    request.method = "POST";
    request.origin = "corvane://localhost";
    request.path = std::move(command);
    request.body = std::move(body);
    request.headers = {{"x-corvane-root", id}, {"x-corvane-path", path}, {"content-type", "application/octet-stream"}};
    if (encoding) request.headers[std::string(kBodyEncodingHeader)] = *encoding;
    auto answer = std::make_shared<std::promise<IpcAnswer>>();
    auto future = answer->get_future();
    endpoint_->handle(std::move(request), [answer](IpcAnswer reply) { answer->set_value(std::move(reply)); });
    EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
    return future.get();
  }

  std::filesystem::path vault() const { return home.path() / "Vault"; }

  std::string id;
  std::unique_ptr<ShellOperationTable> table_;
  std::unique_ptr<IpcEndpoint> endpoint_;
};

TEST_F(CompressedBodies, WriteTheSameBytesAndAnswerTheSameEntryAsAPlainBody) {
  const std::string one = sample(kLimit);  // exactly at the limit
  // Split at 300,000 below, so the two members must inflate to one file of 500,000 bytes. Stopping
  // after the first member would lose the run of x.
  const std::string two = sample(300'000) + std::string(200'000, 'x');
  const struct {
    const char* label;
    std::string plain;
    std::string body;
  } cases[] = {
      {"one gzip member, exactly at the limit", one, gzip(one, 1)},
      {"members one after another", two, gzip(two.substr(0, 300'000)) + gzip(two.substr(300'000))},
      {"an empty file", "", gzip("")},
  };
  for (const auto& test : cases) {
    const auto plain = write("plain.bin", test.plain, std::nullopt);
    const auto compressed = write("dir/compressed%20file.bin", test.body);
    ASSERT_EQ(compressed.status, 200) << test.label << ": " << compressed.body;
    ASSERT_EQ(plain.status, 200) << test.label;
    EXPECT_EQ(home.read("Vault/dir/compressed file.bin"), test.plain) << test.label;
    auto entry = Json::parse(compressed.body);
    EXPECT_EQ(entry["path"], "dir/compressed file.bin") << test.label;
    // Compared with the plain write's entry, so the compressed length must not show up as the
    // size.
    EXPECT_EQ(entry["size"], Json::parse(plain.body)["size"]) << test.label;
  }
}

TEST_F(CompressedBodies, ABodyThatInflatesPastTheLimitGetsTheLimitsOwnRefusalAndWritesNothing) {
  // Existing content, so that a write begun before the refusal would show.
  home.write("Vault/kept.bin", "before");
  // A few kilobytes that would inflate to far more than the limit.
  for (const std::size_t plain_size : {kLimit + 1, 16 * kLimit}) {
    const auto answer = write("kept.bin", gzip(std::string(plain_size, '\0'), 9));
    EXPECT_EQ(answer.status, 400);
    // The record the write path refuses a plain body of that size with.
    const auto own =
        atomic_write(vault() / "other.bin", std::string(kLimit + 1, 'x'), kLimit, Expect::any(), "kept.bin");
    ASSERT_FALSE(own.has_value());
    // The direct write aims at other.bin but is given kept.bin as the name to report, so both
    // records can be equal. It always uses one byte over the limit, so the answer for 16 times the
    // limit must not depend on how far the body would inflate.
    EXPECT_EQ(Json::parse(answer.body), Json(to_json(own.error()))) << plain_size;
  }
  EXPECT_EQ(home.read("Vault/kept.bin"), "before");
  EXPECT_FALSE(std::filesystem::exists(vault() / "other.bin"));
}

TEST_F(CompressedBodies, ADamagedBodyIsRefusedAndWritesNothing) {
  home.write("Vault/kept.bin", "before");
  const std::string good = gzip(sample(100'000));
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
  std::string bad_checksum = good;
  // The trailer is the last 8 bytes, the CRC-32 in its first four and the length in the rest.
  // Position size - 6 falls in the CRC, so the data inflates correctly and only the checksum
  // disagrees.
  bad_checksum[bad_checksum.size() - 6] = static_cast<char>(bad_checksum[bad_checksum.size() - 6] ^ 1);
  // The raw deflate case drops the 10 byte gzip header. An empty body is damaged too, unlike the
  // compressed form of an empty file, which still has a header and trailer.
  const struct {
    const char* label;
    std::string body;
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"its trailer cut", good.substr(0, good.size() - 3)},
      {"a flipped byte", flipped},
      {"a wrong checksum", bad_checksum},
      {"stray bytes after it", good + "junk"},
      {"not gzip", sample(1000)},
      {"a raw deflate stream", gzip("abc").substr(10)},
      {"empty", ""},
  };
  for (const auto& test : cases) {
    const auto answer = write("kept.bin", test.body);
    EXPECT_EQ(answer.status, 400) << test.label;
    EXPECT_EQ(answer.body, "The request body could not be read: its compressed bytes are damaged") << test.label;
  }
  EXPECT_EQ(home.read("Vault/kept.bin"), "before");
  // The one entry is kept.bin, so no refused write left another file in the listing.
  const auto listed = call("vault_list", {{"rootId", id}, {"dir", ""}, {"recursive", true}}).json();
  EXPECT_EQ(listed.size(), 1u) << listed.dump();
}

TEST_F(CompressedBodies, OnlyGzipAndOnlyForBinaryWritesAreAccepted) {
  // The bytes are good gzip in both calls, so the refusal comes from the declared encoding in the
  // first and from the command in the second.
  EXPECT_EQ(write("a.bin", gzip("abc"), "br").status, 400);
  EXPECT_EQ(write("a.bin", gzip("abc"), "gzip", "/vault_write_text").status, 400);
  EXPECT_FALSE(std::filesystem::exists(vault() / "a.bin"));
}

TEST_F(CompressedBodies, TheWritesChecksStillComeFirst) {
  // A bad path header or a closed vault is refused as for a plain body.
  EXPECT_EQ(Json::parse(write("%zz", gzip("abc")).body), error("INVALID_PATH", "Missing or malformed path header"));
  EXPECT_EQ(Json::parse(write("../escape.bin", gzip("abc")).body),
            error("OUTSIDE_VAULT", "Path escapes the vault", "../escape.bin"));
  // From the vault folder, ../ leads to the home folder, so an escaped write would land here.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "escape.bin"));
}

}  // namespace
}  // namespace corvane::testing
