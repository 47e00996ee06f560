// Compressed copies of large answers: found only for the bytes they were made
// from, never sent stale or damaged, few kept; and through the endpoint, over a real
// vault, the answers of reads and writes stay what they were.
#include "shell/answer_copies.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "shell/answer_encoding.hpp"
#include "shell/answer_parts.hpp"
#include "shell/body_encoding.hpp"
#include "shell/ipc_endpoint.hpp"
#include "support/temp_dir.hpp"
#include "vault_commands/command_fixture.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t kUnlimited = std::size_t{1} << 30;

// Text of about `size` bytes, over several pieces, different for each seed.
std::string note_text(std::size_t size, int seed) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "- line " + std::to_string(line * 7 + seed) + " [[Note " + std::to_string((line + seed) % 97) +
            "]] #tag émigré\n";
  }
  text.resize(size);
  return text;
}

std::vector<fs::path> copies_in(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".gz") found.push_back(entry.path());
  }
  return found;
}

std::string plain_of(std::string_view compressed) {
  auto plain = gunzip_body(compressed, kUnlimited);
  EXPECT_TRUE(plain.has_value()) << "the copy is not a whole gzip stream";
  return plain.value_or("");
}

class AnswerCopiesTest : public ::testing::Test {
 protected:
  TempDir temp;
  fs::path folder() const { return temp.path() / "copies"; }
};

TEST_F(AnswerCopiesTest, AKeptCopyIsFoundForTheSameBytesOnly) {
  AnswerCopies copies(folder());
  const std::string plain = note_text(3 * kAnswerPieceBytes + 4321, 1);
  EXPECT_FALSE(copies.find(plain).has_value()) << "nothing kept yet";
  const auto compressed = gzip_compress(plain);
  ASSERT_TRUE(compressed.has_value());
  copies.keep(AnswerCopies::key_of(plain), *compressed);
  copies.settle();
  const auto found = copies.find(plain);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(plain_of(*found), plain);

  std::string changed = plain;
  changed[2 * kAnswerPieceBytes] ^= 1;
  EXPECT_FALSE(copies.find(changed).has_value()) << "one byte changed";
  EXPECT_FALSE(copies.find(note_text(plain.size(), 2)).has_value()) << "other bytes of the same size";
  EXPECT_TRUE(copies.find(plain).has_value()) << "looking for other bytes leaves the copy of these";

  // Small answers are compressed afresh: nothing is kept or looked for.
  const std::string small = note_text(kCopyFromBytes - 1, 3);
  copies.keep(AnswerCopies::key_of(small), *gzip_compress(small));
  copies.make(small);
  copies.settle();
  EXPECT_EQ(copies_in(folder()).size(), 1u);
}

TEST_F(AnswerCopiesTest, AStaleOrDamagedCopyIsNeverSentAndIsDeleted) {
  const std::string plain = note_text(2 * kAnswerPieceBytes + 99, 4);
  const std::string good = *gzip_compress(plain);
  // Other bytes of the same size, their trailer claiming the checksum of `plain`.
  std::string other = *gzip_compress(note_text(plain.size(), 5));
  other.replace(other.size() - 8, 8, good.substr(good.size() - 8));
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x20;
  std::string one_more_byte = good;
  one_more_byte.insert(good.size() - 8, 1, '\0');
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"a byte flipped inside a piece", flipped},
      {"cut short", good.substr(0, good.size() - 1000)},
      {"a byte added before the trailer", one_more_byte},
      {"another file's copy under this name", other},
      {"a header that lists no pieces", good.substr(0, 3) + '\0' + good.substr(4)},
      {"empty", ""},
  };
  for (const auto& test : cases) {
    AnswerCopies copies(folder());
    copies.keep(AnswerCopies::key_of(plain), good);
    copies.settle();
    const auto stored = copies_in(folder());
    ASSERT_EQ(stored.size(), 1u) << test.label;
    {
      std::ofstream out(stored.front(), std::ios::binary | std::ios::trunc);
      out << test.bytes;
    }
    EXPECT_FALSE(copies.find(plain).has_value()) << test.label;
    EXPECT_FALSE(fs::exists(stored.front())) << test.label << ": the bad copy stays";
  }
}

TEST_F(AnswerCopiesTest, OnlyTheMostRecentlyUsedAreKept) {
  AnswerCopies copies(folder(), 2);
  std::vector<std::string> plains;
  for (int seed = 0; seed < 3; ++seed) plains.push_back(note_text(kCopyFromBytes + 10, 10 + seed));
  copies.make(plains[0]);
  copies.make(plains[1]);
  copies.settle();
  ASSERT_EQ(copies_in(folder()).size(), 2u);
  // Both older than the next; the first read since, which makes it the most recent.
  for (const auto& copy : copies_in(folder())) fs::last_write_time(copy, fs::file_time_type::clock::now() - 1h);
  ASSERT_TRUE(copies.find(plains[0]).has_value());
  copies.make(plains[2]);
  copies.settle();
  EXPECT_EQ(copies_in(folder()).size(), 2u);
  EXPECT_TRUE(copies.find(plains[0]).has_value());
  EXPECT_FALSE(copies.find(plains[1]).has_value()) << "the least recently used goes";
  EXPECT_TRUE(copies.find(plains[2]).has_value());
}

// Through the endpoint over a real vault: reads answer the file's bytes, whether from a copy or afresh.
class CopiedAnswers : public CommandTest {
 protected:
  void SetUp() override {
    id = open_vault("Vault");
    auto table = ShellOperationTable::build({}, {});
    ASSERT_TRUE(table.has_value());
    table_ = std::make_unique<ShellOperationTable>(std::move(*table));
    copies_ = std::make_shared<AnswerCopies>(copies_home.path() / "copies", kKeptCopies, tick);
    endpoint_ = std::make_unique<IpcEndpoint>(router, *table_, kMaxVaultFileBytes, copies_);
  }
  void TearDown() override { endpoint_.reset(); }

  IpcAnswer send(IpcRequest request) {
    request.scheme = "ipc";
    request.method = "POST";
    request.origin = "corvane://localhost";
    auto answer = std::make_shared<std::promise<IpcAnswer>>();
    auto future = answer->get_future();
    endpoint_->handle(std::move(request), [answer](IpcAnswer reply) { answer->set_value(std::move(reply)); });
    EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
    return future.get();
  }

  // The file's bytes as the page's cache read asks for them: compressed.
  IpcAnswer read(const std::string& path) {
    IpcRequest request;
    request.path = "/vault_read_bytes";
    request.body = Json{{"rootId", id}, {"path", path}}.dump();
    request.headers = {{"content-type", "application/json"}, {"x-corvane-accept-encoding", "gzip"}};
    return send(std::move(request));
  }

  IpcAnswer command(const std::string& name, const Json& args) {
    IpcRequest request;
    request.path = "/" + name;
    request.body = args.dump();
    request.headers = {{"content-type", "application/json"}};
    return send(std::move(request));
  }

  // As the page's bridge asks for it: compressed, in parts.
  IpcAnswer read_parted(const std::string& path) {
    IpcRequest request;
    request.path = "/vault_read_bytes";
    request.body = Json{{"rootId", id}, {"path", path}}.dump();
    request.headers = {{"content-type", "application/json"},
                       {"x-corvane-accept-encoding", "gzip"},
                       {std::string(kAcceptPartsHeader), std::string(32, 'a')}};
    return send(std::move(request));
  }

  IpcAnswer write_compressed(const std::string& path, std::string_view plain) {
    IpcRequest request;
    request.path = "/vault_write_bytes";
    request.body = *gzip_compress(plain);
    request.headers = {{"x-corvane-root", id},
                       {"x-corvane-path", path},
                       {"content-type", "application/octet-stream"},
                       {std::string(kBodyEncodingHeader), "gzip"}};
    return send(std::move(request));
  }

  // How long a file's change time must lie behind a read for the file to be remembered.
  std::chrono::nanoseconds tick = kChangeTimeTick;
  TempDir copies_home;
  std::string id;
  std::unique_ptr<ShellOperationTable> table_;
  std::shared_ptr<AnswerCopies> copies_;
  std::unique_ptr<IpcEndpoint> endpoint_;
};

TEST_F(CopiedAnswers, ReadsAnswerTheFilesBytesFromACopyOrAfresh) {
  const fs::path copies = copies_home.path() / "copies";
  const std::string first = note_text(3 * kAnswerPieceBytes, 20);
  home.write("Vault/.corvane/index-cache.json", first);
  const auto afresh = read(".corvane/index-cache.json");
  ASSERT_EQ(afresh.status, 200) << afresh.body;
  EXPECT_EQ(plain_of(afresh.body), first);
  copies_->settle();
  ASSERT_EQ(copies_in(copies).size(), 1u) << "the first read keeps its copy";
  const auto again = read(".corvane/index-cache.json");
  EXPECT_EQ(again.headers, afresh.headers);
  EXPECT_EQ(plain_of(again.body), first);

  // Changed by another program, same size: the copy of the old bytes is not sent.
  const std::string changed = note_text(first.size(), 21);
  home.write("Vault/.corvane/index-cache.json", changed);
  EXPECT_EQ(plain_of(read(".corvane/index-cache.json").body), changed);

  // Written compressed by the page: the copy is made from the write, and the next read sends it.
  const std::string written = note_text(2 * kAnswerPieceBytes + 5, 22);
  const auto entry = write_compressed(".corvane/index-cache.json", written);
  ASSERT_EQ(entry.status, 200) << entry.body;
  copies_->settle();
  const auto copy = copies_->find(written);
  ASSERT_TRUE(copy.has_value()) << "the write left no copy";
  const auto after_write = read(".corvane/index-cache.json");
  EXPECT_EQ(after_write.body, *copy);
  EXPECT_EQ(plain_of(after_write.body), written);
  EXPECT_EQ(home.read("Vault/.corvane/index-cache.json"), written);

  // One copy for each content read or written: the first, the changed and the written bytes.
  EXPECT_EQ(copies_in(copies).size(), 3u);
}

// Files the copies folder remembers by their identity, with a short tick so
// that a file a little older than it is already trusted.
class KnownFiles : public CopiedAnswers {
 protected:
  static constexpr auto kTick = 100ms;
  KnownFiles() { tick = kTick; }

  const std::string cache = ".corvane/index-cache.json";
  fs::path cache_file() const { return home.path() / "Vault" / cache; }

  // Written behind the endpoint's back, then left until a tick has passed.
  void write_aside(std::string_view bytes) {
    home.write("Vault/" + cache, bytes);
    std::this_thread::sleep_for(kTick + 50ms);
  }

  // The identity files in the copies folder.
  std::vector<fs::path> identities() const {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(copies_home.path() / "copies", error)) {
      if (entry.path().filename().string().ends_with("-seen")) found.push_back(entry.path());
    }
    return found;
  }

  // The name of the identity file kept for the copy of `plain`.
  fs::path identity_for(std::string_view plain) const {
    const PlainKey key = AnswerCopies::key_of(plain);
    std::array<char, 48> name{};
    std::snprintf(name.data(), name.size(), "%zx-%08x-%08x-seen", key.size, static_cast<unsigned>(key.crc),
                  static_cast<unsigned>(key.adler));
    return copies_home.path() / "copies" / name.data();
  }
};

TEST_F(KnownFiles, AFileInTheStateItWasReadInIsAnsweredFromTheCopyUnread) {
  const std::string first = note_text(3 * kAnswerPieceBytes, 30);
  write_aside(first);
  EXPECT_EQ(plain_of(read(cache).body), first);
  copies_->settle();
  ASSERT_EQ(identities().size(), 1u) << "the file read is remembered for its copy";
  EXPECT_TRUE(fs::exists(identity_for(first)));

  // The proof that a known file is not read: its identity moved to the copy
  // of other bytes of the same size is answered with those bytes.
  const std::string other = note_text(first.size(), 31);
  copies_->keep(AnswerCopies::key_of(other), *gzip_compress(other));
  copies_->settle();
  fs::rename(identity_for(first), identity_for(other));
  EXPECT_EQ(plain_of(read(cache).body), other);
  // In parts too (read and checked part by part): the parts of that copy, as a copy read whole goes.
  const auto parted = read_parted(cache);
  ASSERT_EQ(parted.status, 200);
  const auto copy = copies_->find(other);
  ASSERT_TRUE(copy.has_value());
  EXPECT_TRUE(parted.body.empty());
  EXPECT_EQ(parted.parts, answer_parts(*copy));
  EXPECT_EQ(parted.parts_id, std::string(32, 'a'));
  const auto with_parts = [](const IpcAnswer& answer) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& header : answer.headers) {
      if (header.first != "Access-Control-Allow-Origin") headers.push_back(header);
    }
    return headers;
  };
  const std::vector<std::pair<std::string, std::string>> expected{
      {std::string(kAnswerEncodingHeader), std::string(kGzipEncoding)},
      {std::string(kAnswerPartsHeader), std::to_string(answer_parts(*copy).size()) + " " +
                                            std::to_string(copy->size()) + " " + std::to_string(kAnswerPartBytes)},
      {"Access-Control-Expose-Headers", std::string(kAnswerEncodingHeader) + ", " + std::string(kAnswerPartsHeader)}};
  EXPECT_EQ(with_parts(parted), expected);

  // Changed behind the program's back, same size: read and summed again.
  const std::string changed = note_text(first.size(), 32);
  write_aside(changed);
  EXPECT_EQ(plain_of(read(cache).body), changed);
  copies_->settle();
  EXPECT_TRUE(fs::exists(identity_for(changed)));
  EXPECT_EQ(plain_of(read(cache).body), changed);
}

TEST_F(KnownFiles, AFileJustReadOrWrittenIsRememberedOnlyOnceItsChangeTimeHasSettled) {
  const std::string first = note_text(2 * kAnswerPieceBytes, 33);
  home.write("Vault/" + cache, first);
  // Read at once: a change in the same tick of the clock could keep its change time.
  EXPECT_EQ(plain_of(read(cache).body), first);
  copies_->settle();
  EXPECT_EQ(copies_in(copies_home.path() / "copies").size(), 1u);
  EXPECT_TRUE(identities().empty());

  // Written through the commands: read again in the background a tick later, then remembered.
  const std::string written = note_text(first.size(), 34);
  ASSERT_EQ(write_compressed(cache, written).status, 200);
  copies_->settle();
  ASSERT_TRUE(fs::exists(identity_for(written))) << "the written file is remembered for its copy";
  EXPECT_EQ(plain_of(read(cache).body), written);

  // Written again through the commands, same size: the new bytes, not the remembered copy.
  const std::string rewritten = note_text(first.size(), 35);
  ASSERT_EQ(write_compressed(cache, rewritten).status, 200);
  EXPECT_EQ(plain_of(read(cache).body), rewritten);
  copies_->settle();

  // Renamed away and another file of the same size renamed in: its own bytes.
  const std::string moved_in = note_text(first.size(), 36);
  home.write("Vault/other.bin", moved_in);
  ASSERT_EQ(command("vault_rename", {{"rootId", id}, {"from", cache}, {"to", "kept.bin"}}).status, 200);
  ASSERT_EQ(command("vault_rename", {{"rootId", id}, {"from", "other.bin"}, {"to", cache}}).status, 200);
  EXPECT_EQ(plain_of(read(cache).body), moved_in);
  EXPECT_EQ(plain_of(read("kept.bin").body), rewritten);

  // Removed through the commands: the read fails, whatever copy there is.
  ASSERT_EQ(command("vault_remove", {{"rootId", id}, {"path", cache}}).status, 200);
  EXPECT_NE(read(cache).status, 200);
}

TEST_F(KnownFiles, ADamagedCopyOfAKnownFileIsDeletedAndTheFileReadAgain) {
  // Bytes that do not compress: the copy spans several parts.
  std::mt19937 random(37);
  std::string first(3 * kAnswerPieceBytes + 123, '\0');
  for (char& c : first) c = static_cast<char>(random());
  write_aside(first);
  EXPECT_EQ(plain_of(read(cache).body), first);
  copies_->settle();
  ASSERT_EQ(identities().size(), 1u);
  const auto kept = copies_in(copies_home.path() / "copies");
  ASSERT_EQ(kept.size(), 1u);
  std::ifstream in(kept.front(), std::ios::binary);
  std::string damaged((std::istreambuf_iterator<char>(in)), {});
  in.close();
  damaged[damaged.size() / 2] ^= 0x20;
  std::ofstream(kept.front(), std::ios::binary | std::ios::trunc) << damaged;
  EXPECT_EQ(plain_of(read(cache).body), first);
  copies_->settle();
  ASSERT_EQ(identities().size(), 1u);

  // Read in parts, a damaged copy is found out as it is read: deleted, and the file read.
  const auto made = copies_in(copies_home.path() / "copies");
  ASSERT_EQ(made.size(), 1u);
  std::ifstream in_again(made.front(), std::ios::binary);
  std::string cut((std::istreambuf_iterator<char>(in_again)), {});
  in_again.close();
  ASSERT_GT(cut.size(), 2 * kAnswerPartBytes) << "the copy spans several parts";
  cut[kAnswerPartBytes + kAnswerPartBytes / 2] ^= 0x01;
  std::ofstream(made.front(), std::ios::binary | std::ios::trunc) << cut;
  const auto parted = read_parted(cache);
  ASSERT_EQ(parted.status, 200);
  EXPECT_EQ(parted.parts, answer_parts(*gzip_compress(first))) << "compressed afresh from the file";
  copies_->settle();
  // Deleted, made afresh from the read, and the file remembered for it again.
  ASSERT_EQ(copies_in(copies_home.path() / "copies").size(), 1u);
  std::ifstream again(copies_in(copies_home.path() / "copies").front(), std::ios::binary);
  EXPECT_NE(std::string((std::istreambuf_iterator<char>(again)), {}), damaged) << "the damaged copy is deleted";
  EXPECT_EQ(identities().size(), 1u);
  EXPECT_EQ(plain_of(read(cache).body), first);
}

}  // namespace
}  // namespace corvane::testing
