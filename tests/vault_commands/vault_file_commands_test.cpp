/*
 * Runs the vault file commands end to end: a request goes through the router to a real temporary
 * folder, and the tests check both the reply and the files on disk. SetUp opens a vault, and the
 * id it gets back must accompany later requests. Two kinds of refusal are kept apart throughout:
 * malformed arguments give status 400 with plain text, while vault errors give a JSON record with
 * a code. Packed and raw forms are compared with their plain JSON equivalents, so the two must
 * change together. Watcher tests read events gathered under the fixture's mutex after a fixed
 * wait.
 */
#include "vault_commands/command_fixture.hpp"

#include <thread>

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

class VaultFileCommands : public CommandTest {
 protected:
  // Runs before each test body, so every test starts with its own open vault and a valid id.
  void SetUp() override { id = open_vault("Vault"); }
  std::filesystem::path vault() const { return home.path() / "Vault"; }
  // Builds the headers of a binary write, whose body has no room for arguments. The path goes in
  // exactly as given, so the caller must percent-encode it where needed.
  std::map<std::string, std::string> write_headers(const std::string& path,
                                                   std::optional<std::string> expect = std::nullopt,
                                                   std::string type = "application/octet-stream") {
    std::map<std::string, std::string> headers{
        {"x-corvane-root", id}, {"x-corvane-path", path}, {"content-type", type}};
    // Without an expectation the header is left out entirely, so the default case is tested as a
    // missing header and not as an empty one.
    if (expect) headers["x-corvane-expect"] = *expect;
    return headers;
  }
  std::string id;
};

// A packed batched answer turned back into the JSON answer's entries.
Json unpack(const std::string& body) {
  // The layout is a fixed-size length, a JSON array of that many bytes, then the texts back to
  // back. Faults are returned as a string, which cannot equal the expected array and so shows up
  // in the failed comparison.
  if (body.size() < kPackedHeadLengthBytes) return "too short";
  std::size_t head_bytes = 0;
  for (std::size_t byte = 0; byte < kPackedHeadLengthBytes; ++byte) {
    // The length is stored with its lowest byte first: bytes 44 and 1 mean 44 + 1 * 256 = 300. The
    // cast to unsigned char comes first because a plain char of 128 or more could be negative and
    // would spoil the upper bits.
    head_bytes |= static_cast<std::size_t>(static_cast<unsigned char>(body[byte])) << (8 * byte);
  }
  Json entries = Json::parse(body.substr(kPackedHeadLengthBytes, head_bytes));
  std::size_t at = kPackedHeadLengthBytes + head_bytes;
  for (auto& entry : entries) {
    // A number in the head is the byte length of a text. Error objects and nulls have no bytes
    // after the head, so they stay as they are and do not move the position.
    if (!entry.is_number_unsigned()) continue;
    const auto size = entry.get<std::size_t>();
    entry = Json{{"text", body.substr(at, size)}};
    at += size;
  }
  // The lengths must account for the body to its last byte; a surplus or a shortfall means the
  // head and the texts disagree.
  if (at != body.size()) return "bytes left over";
  return entries;
}

TEST_F(VaultFileCommands, WritesReadsListsAndStatsText) {
  auto written = call("vault_write_text", {{"rootId", id}, {"path", "notes/a.md"}, {"content", "# A\r\nü"}});
  ASSERT_EQ(written.status, 200) << written.body;
  const auto entry = written.json();
  EXPECT_EQ(entry["path"], "notes/a.md");
  EXPECT_EQ(entry["kind"], "file");
  // Size counts bytes: three for "# A", two for the line ending and two for ü make 7.
  EXPECT_EQ(entry["size"], 7);
  EXPECT_EQ(home.read("Vault/notes/a.md"), "# A\r\nü");

  EXPECT_EQ(call("vault_read_text", {{"rootId", id}, {"path", "notes/a.md"}}).json(), "# A\r\nü");
  EXPECT_EQ(call("vault_stat", {{"rootId", id}, {"path", "notes/a.md"}}).json(), entry);
  // A missing file is an ordinary answer for stat, so it gives null and not an error record.
  EXPECT_EQ(call("vault_stat", {{"rootId", id}, {"path", "missing.md"}}).body, "null");

  const auto shallow = call("vault_list", {{"rootId", id}, {"dir", ""}}).json();
  ASSERT_EQ(shallow.size(), 1u);
  EXPECT_EQ(shallow[0]["path"], "notes");
  // A null flag counts as one left out, so the listing stays shallow.
  EXPECT_EQ(call("vault_list", {{"rootId", id}, {"dir", ""}, {"recursive", nullptr}}).json(), shallow);
  const auto deep = call("vault_list", {{"rootId", id}, {"dir", ""}, {"recursive", true}}).json();
  ASSERT_EQ(deep.size(), 2u);
  // The folder comes before the file in it, and the listing gives the same record that the write
  // returned, times included.
  EXPECT_EQ(deep[1], entry);
}

TEST_F(VaultFileCommands, APackedListingHoldsTheSameEntriesAsTheRecords) {
  // Names beyond ASCII, several folders deep, with times that carry microseconds.
  for (const std::string path : {"a.md", "notes/ü 漢字.md", "notes/deeper/x y.md", "z/€.canvas"}) {
    ASSERT_EQ(call("vault_write_text", {{"rootId", id}, {"path", path}, {"content", "text " + path}}).status, 200);
  }
  home.write("Vault/empty/.keep", "");
  for (const bool recursive : {true, false}) {
    const auto records = call("vault_list", {{"rootId", id}, {"dir", ""}, {"recursive", recursive}}).json();
    const auto reply = call("vault_list", {{"rootId", id}, {"dir", ""}, {"recursive", recursive}, {"packed", true}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.content_type, "application/octet-stream");
    // A packed listing is one flat JSON array without field names.
    const Json values = Json::parse(reply.body);
    // Five values stand for each entry, in the order path, kind, size, modification time and
    // creation time, so three entries give 15 values. The loop below steps by five, and this check
    // keeps its reads within the array.
    ASSERT_EQ(values.size(), records.size() * 5) << reply.body;
    Json unpacked = Json::array();
    for (std::size_t at = 0; at < values.size(); at += 5) {
      unpacked.push_back(Json{{"path", values[at]},
                              {"kind", values[at + 1] == 1 ? "dir" : "file"},
                              {"size", values[at + 2]},
                              {"mtimeMs", values[at + 3]},
                              {"ctimeMs", values[at + 4]}});
    }
    EXPECT_EQ(unpacked, records) << reply.body;
  }
  // A refusal is the same record either way.
  EXPECT_EQ(call("vault_list", {{"rootId", id}, {"dir", "missing"}, {"recursive", true}, {"packed", true}}).json(),
            call("vault_list", {{"rootId", id}, {"dir", "missing"}, {"recursive", true}}).json());
}

TEST_F(VaultFileCommands, HonoursWriteExpectations) {
  const auto first =
      call("vault_write_text", {{"rootId", id}, {"path", "a.md"}, {"content", "1"}, {"expect", {{"kind", "absent"}}}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(
      call("vault_write_text", {{"rootId", id}, {"path", "a.md"}, {"content", "2"}, {"expect", {{"kind", "absent"}}}})
          .json(),
      error("EXISTS", "A file already exists at this path", "a.md"));
  // The time returned by a write is what the next write presents to prove that the file has not
  // changed since.
  const double mtime = first.json()["mtimeMs"].get<double>();
  // One millisecond off is enough for a conflict, and the content must stay "1" for the matching
  // write that follows.
  EXPECT_EQ(
      call("vault_write_text",
           {{"rootId", id}, {"path", "a.md"}, {"content", "3"}, {"expect", {{"kind", "mtime"}, {"ms", mtime + 1}}}})
          .json()["code"],
      "CONFLICT");
  EXPECT_EQ(call("vault_write_text",
                 {{"rootId", id}, {"path", "a.md"}, {"content", "4"}, {"expect", {{"kind", "mtime"}, {"ms", mtime}}}})
                .status,
            200);
  EXPECT_EQ(home.read("Vault/a.md"), "4");
  // A malformed expectation is an argument error, not a vault error.
  for (const Json& bad : {Json{{"kind", "sometimes"}}, Json{{"ms", 1}}, Json{{"kind", "mtime"}}, Json("any")}) {
    // The file exists and the content is valid, so only the expectation can cause the refusal.
    const auto reply = call("vault_write_text", {{"rootId", id}, {"path", "a.md"}, {"content", "5"}, {"expect", bad}});
    EXPECT_EQ(reply.status, 400) << bad.dump();
    EXPECT_EQ(reply.content_type.rfind("text/plain", 0), 0u) << bad.dump();
  }
  EXPECT_EQ(home.read("Vault/a.md"), "4");
}

TEST_F(VaultFileCommands, WritesATextSentAsTheRawBodyExactlyAsItsJsonForm) {
  // Sends the text as the body and the remaining arguments as JSON in the x-corvane-args header.
  // It is that header that selects this form.
  auto raw_write = [&](const Json& args, std::string body) {
    return send("vault_write_text", std::move(body),
                {{"content-type", "text/plain; charset=utf-8"}, {"x-corvane-args", args.dump()}});
  };
  // Text that JSON would escape, and a body that looks like arguments: written as it is.
  const std::string text = "# Raw\r\n\"quoted\" \\ \t ü 京都 {\"path\":\"elsewhere.md\"}";
  const auto raw = raw_write({{"rootId", id}, {"path", "raw.md"}}, text);
  ASSERT_EQ(raw.status, 200) << raw.body;
  const auto json = call("vault_write_text", {{"rootId", id}, {"path", "json.md"}, {"content", text}});
  ASSERT_EQ(json.status, 200) << json.body;
  EXPECT_EQ(raw.json()["size"], json.json()["size"]);
  EXPECT_EQ(home.read("Vault/raw.md"), text);
  // The body contains a path member; had it been parsed as arguments, this file could have
  // appeared.
  EXPECT_FALSE(std::filesystem::exists(vault() / "elsewhere.md"));

  // The expectation travels with the other arguments.
  EXPECT_EQ(raw_write({{"rootId", id}, {"path", "raw.md"}, {"expect", {{"kind", "absent"}}}}, "again").json(),
            error("EXISTS", "A file already exists at this path", "raw.md"));

  // Missing or wrong arguments are refused as in the JSON form, before any write.
  for (const Json& args : {Json{{"rootId", id}}, Json{{"path", "raw.md"}}, Json{{"rootId", id}, {"path", 3}},
                           Json{{"rootId", id}, {"path", "raw.md"}, {"expect", "soon"}}}) {
    // The JSON form needs content as an argument. Adding it leaves both requests with the same
    // single fault, so their messages can be compared word for word.
    Json with_content = args;
    with_content["content"] = "x";
    const auto as_json = call("vault_write_text", with_content);
    const auto as_raw = raw_write(args, "x");
    EXPECT_EQ(as_raw.status, 400) << args.dump();
    EXPECT_EQ(as_raw.body, as_json.body) << args.dump();
  }

  // What only the raw form can get wrong: bytes that are not UTF-8, and the text given twice.
  const auto bad_utf8 = raw_write({{"rootId", id}, {"path", "raw.md"}}, "ok \xff\xfe then \xed\xa0\x80");
  EXPECT_EQ(bad_utf8.status, 400);
  // Checked by the whole message, since it must name both the argument and the command although
  // the fault lies in the body.
  EXPECT_EQ(bad_utf8.body,
            "invalid args `content` for command `vault_write_text`: the request body is not valid UTF-8 text");
  // Content in the header and a body are two candidates for one argument, and the request is
  // refused instead of one silently winning.
  const auto twice = raw_write({{"rootId", id}, {"path", "raw.md"}, {"content", "x"}}, "y");
  EXPECT_EQ(twice.status, 400);
  EXPECT_NE(twice.body.find("`content`"), std::string::npos) << twice.body;
  EXPECT_EQ(home.read("Vault/raw.md"), text);

  // Without the arguments header the body is the JSON arguments, as always; other commands ignore the header.
  EXPECT_EQ(send("vault_write_text", Json{{"rootId", id}, {"path", "raw.md"}, {"content", "json"}}.dump(), {}).status,
            200);
  EXPECT_EQ(home.read("Vault/raw.md"), "json");
  // The header names json.md and the body raw.md. The answer is for raw.md, so a command without a
  // raw form takes its arguments from the body.
  EXPECT_EQ(send("vault_stat", Json{{"rootId", id}, {"path", "raw.md"}}.dump(),
                 {{"x-corvane-args", Json{{"rootId", id}, {"path", "json.md"}}.dump()}})
                .json()["path"],
            "raw.md");
}

TEST_F(VaultFileCommands, MovesBinaryFilesOfSeveralMebibytesExactly) {
  // 3 MiB and 17 bytes, 3145745 in all, so the end does not fall on a round block size.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  // Each byte depends on its position, so lost or swapped blocks would show. The i / 7 term keeps
  // the pattern from simply repeating every 256 bytes; for i = 7 the sum is 917 + 1 = 918, which
  // leaves 150.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  // The header carries the space as %20, while the reply and the file on disk have the decoded
  // name.
  const auto written = send("vault_write_bytes", bytes, write_headers("media/big%20file.bin"));
  ASSERT_EQ(written.status, 200) << written.body;
  EXPECT_EQ(written.json()["path"], "media/big file.bin");
  EXPECT_EQ(written.json()["size"], bytes.size());
  EXPECT_EQ(home.read("Vault/media/big file.bin"), bytes);

  const auto read = call("vault_read_bytes", {{"rootId", id}, {"path", "media/big file.bin"}});
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.content_type, "application/octet-stream");
  EXPECT_EQ(read.body, bytes);
}

TEST_F(VaultFileCommands, AcceptsTheJsonFormsOfABinaryBodyAndRefusesOthers) {
  // The content type decides how the body is read: as application/json these nine characters stand
  // for three bytes.
  EXPECT_EQ(send("vault_write_bytes", "[1,2,255]", write_headers("a.bin", std::nullopt, "application/json")).status,
            200);
  EXPECT_EQ(home.read("Vault/a.bin"), std::string("\x01\x02\xff", 3));
  EXPECT_EQ(send("vault_write_bytes", R"({"1":66,"0":65})", write_headers("b.bin", "any", "application/json")).status,
            200);
  EXPECT_EQ(home.read("Vault/b.bin"), "AB");
  // Covers a value above 255, a fraction, a string, a gap in the indexes and text that is not
  // JSON; all give the same record without a path.
  for (const char* body : {"[1,256]", "[1.5]", "\"AB\"", R"({"0":1,"2":2})", "{nope"}) {
    EXPECT_EQ(send("vault_write_bytes", body, write_headers("c.bin", std::nullopt, "application/json")).json(),
              error("INVALID_PATH", "Expected a binary body"))
        << body;
  }
  // The body is decoded before the file is touched, so a refusal leaves no empty file behind.
  EXPECT_FALSE(std::filesystem::exists(vault() / "c.bin"));
}

TEST_F(VaultFileCommands, ChecksBinaryWriteHeadersBeforeTheVault) {
  auto headers = write_headers("a.bin");
  headers.erase("x-corvane-root");
  EXPECT_EQ(send("vault_write_bytes", "x", headers).json(), error("INVALID_PATH", "Missing vault id"));
  headers = write_headers("a.bin");
  // An id with a control character is treated like a missing one.
  headers["x-corvane-root"] = "v\x01";
  EXPECT_EQ(send("vault_write_bytes", "x", headers).json(), error("INVALID_PATH", "Missing vault id"));
  // Three separate faults: digits that are not hex, raw bytes beyond ASCII even though they form
  // valid UTF-8, and an escape that decodes to a byte which is not UTF-8.
  for (const char* path : {"%zz", "caf\xc3\xa9", "%ff"}) {
    EXPECT_EQ(send("vault_write_bytes", "x", write_headers(path)).json(),
              error("INVALID_PATH", "Missing or malformed path header"))
        << path;
  }
  headers = write_headers("a.bin");
  headers.erase("x-corvane-path");
  EXPECT_EQ(send("vault_write_bytes", "x", headers).json(), error("INVALID_PATH", "Missing or malformed path header"));
  EXPECT_EQ(send("vault_write_bytes", "x", write_headers("a.bin", "soon")).json(),
            error("INVALID_PATH", "Invalid write expectation"));
  // Headers pass, the vault is not open: refused before the path is looked at.
  headers = write_headers("../escape.bin");
  headers["x-corvane-root"] = "";
  EXPECT_EQ(send("vault_write_bytes", "x", headers).json(), error("PERMISSION", "This vault is not open"));
  // With the vault open, the same path gets as far as path validation, and the record now names it
  // in decoded form.
  EXPECT_EQ(send("vault_write_bytes", "x", write_headers("../escape.bin")).json(),
            error("OUTSIDE_VAULT", "Path escapes the vault", "../escape.bin"));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "escape.bin"));
}

TEST_F(VaultFileCommands, FolderRenameAndRemovalCommands) {
  EXPECT_EQ(call("vault_mkdir", {{"rootId", id}, {"path", "a/b"}}).body, "null");
  EXPECT_TRUE(std::filesystem::is_directory(vault() / "a/b"));
  home.write("Vault/a/b/n.md", "x");
  // The folder c does not exist yet, so the rename has to create the destination's parent.
  EXPECT_EQ(call("vault_rename", {{"rootId", id}, {"from", "a/b/n.md"}, {"to", "c/n.md"}}).body, "null");
  EXPECT_EQ(home.read("Vault/c/n.md"), "x");
  // A folder at the destination blocks the move just as a file would; nothing is replaced or moved
  // into it.
  EXPECT_EQ(call("vault_rename", {{"rootId", id}, {"from", "c/n.md"}, {"to", "a"}}).json(),
            error("EXISTS", "The destination already exists", "a"));
  // Files elsewhere in the vault cannot be deleted for good by this command, whether or not they
  // exist.
  EXPECT_EQ(call("vault_remove", {{"rootId", id}, {"path", "c/n.md"}}).json(),
            error("PERMISSION", "Permanent deletion is only allowed inside .corvane/", "c/n.md"));
  home.write("Vault/.corvane/trash/t/x.md", "x");
  // Inside .corvane a folder with content still needs the recursive flag, and the refusal must
  // leave the content there for the next call to remove.
  EXPECT_EQ(call("vault_remove", {{"rootId", id}, {"path", ".corvane/trash/t"}}).json()["message"],
            "The directory is not empty");
  EXPECT_EQ(call("vault_remove", {{"rootId", id}, {"path", ".corvane/trash/t"}, {"recursive", true}}).body, "null");
  EXPECT_FALSE(std::filesystem::exists(vault() / ".corvane/trash/t"));
}

TEST_F(VaultFileCommands, EveryCommandRefusesAVaultThatIsNotOpenAndTouchesNothing) {
  // From here the id is well formed but no longer names an open vault, which is what each request
  // below has to notice.
  call("vault_close", {{"rootId", id}});
  const Json not_open = error("PERMISSION", "This vault is not open");
  // Arguments are complete in every row, so no request stops early at an argument error. The last
  // row pairs an unknown id with an escaping path and still expects the not-open record, which
  // puts that check before path validation.
  const std::vector<std::pair<std::string, Json>> requests = {
      {"vault_list", {{"rootId", id}, {"dir", ""}}},
      {"vault_stat", {{"rootId", id}, {"path", "a.md"}}},
      {"vault_read_text", {{"rootId", id}, {"path", "a.md"}}},
      {"vault_read_bytes", {{"rootId", id}, {"path", "a.md"}}},
      {"vault_write_text", {{"rootId", id}, {"path", "a.md"}, {"content", "x"}}},
      {"vault_mkdir", {{"rootId", id}, {"path", "d"}}},
      {"vault_rename", {{"rootId", id}, {"from", "a.md"}, {"to", "b.md"}}},
      {"vault_remove", {{"rootId", id}, {"path", ".corvane/x"}}},
      {"vault_watch_start", {{"rootId", id}}},
      {"vault_watch_stop", {{"rootId", id}}},
      {"vault_write_text", {{"rootId", "never-opened"}, {"path", "../../x"}, {"content", "x"}}},
  };
  for (const auto& [name, args] : requests) EXPECT_EQ(call(name, args).json(), not_open) << name;
  EXPECT_EQ(send("vault_write_bytes", "x", write_headers("a.bin")).json(), not_open);
  // The folder was empty when it was opened, so anything found here would have come from a refused
  // write or mkdir.
  EXPECT_TRUE(std::filesystem::is_empty(vault()));
}

TEST_F(VaultFileCommands, ArgumentsAreCheckedBeforeTheVault) {
  // Both the path argument and the open vault are missing. The plain-text reply that names the
  // argument shows which check comes first.
  const auto reply = call("vault_read_text", {{"rootId", "never-opened"}});
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.content_type.rfind("text/plain", 0), 0u);
  EXPECT_NE(reply.body.find("path"), std::string::npos) << reply.body;
  EXPECT_EQ(call("vault_list", {{"rootId", id}, {"dir", ""}, {"recursive", "yes"}}).content_type.rfind("text/plain", 0),
            0u);
}

TEST_F(VaultFileCommands, TheWatcherReportsOutsideChangesButNotTheProgramsWrites) {
  EXPECT_EQ(call("vault_watch_start", {{"rootId", id}}).body, "null");
  EXPECT_EQ(call("vault_watch_start", {{"rootId", id}}).body, "null") << "a second start keeps the first watcher";
  // The program's own write comes first and an outside one follows, so a single wait covers both
  // and exactly one of them may be reported.
  ASSERT_EQ(call("vault_write_text", {{"rootId", id}, {"path", "own.md"}, {"content", "mine"}}).status, 200);
  home.write("Vault/outside.md", "theirs");
  // Events arrive on their own after the change, so the test has to wait before it counts them.
  // Shortening this risks reading the list too early.
  std::this_thread::sleep_for(1500ms);
  {
    // The event sink appends under the same mutex. The surrounding block releases it before the
    // next command, so a late event is not held up.
    std::lock_guard lock(events_mutex);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "vault://fs");
    // Compared as text, which also fixes the member order and shows that own.md is absent from the
    // batch.
    EXPECT_EQ(events[0].second.dump(),
              R"({"rootId":")" + id + R"(","events":[{"kind":"create","path":"outside.md"}]})");
    // Empties the list so that the final check sees only events that arrive after the watcher was
    // stopped.
    events.clear();
  }
  EXPECT_EQ(call("vault_watch_stop", {{"rootId", id}}).body, "null");
  // Stopping again is harmless and gives the same answer, so a page need not track whether a
  // watcher is running.
  EXPECT_EQ(call("vault_watch_stop", {{"rootId", id}}).body, "null");
  home.write("Vault/later.md", "x");
  std::this_thread::sleep_for(800ms);
  std::lock_guard lock(events_mutex);
  EXPECT_TRUE(events.empty());
}

TEST_F(VaultFileCommands, ClosingTheVaultStopsItsWatcher) {
  ASSERT_EQ(call("vault_watch_start", {{"rootId", id}}).body, "null");
  // The shared pointer returned by the lookup is gone at the end of this statement. The weak one
  // watches the record without keeping it alive, so expiry below depends on the program's own
  // references alone.
  std::weak_ptr<OpenVault> record = lookup_open_vault(*state, id).value();
  call("vault_close", {{"rootId", id}});
  EXPECT_TRUE(record.expired()) << "the watcher must not keep the vault alive";
  home.write("Vault/after-close.md", "x");
  std::this_thread::sleep_for(800ms);
  std::lock_guard lock(events_mutex);
  EXPECT_TRUE(events.empty());
}

TEST_F(VaultFileCommands, AnswersTextAsPlainTextOnlyToAPageThatAcceptsIt) {
  const std::string text = "# \"Quoted\" \\ path\ttab\nü 京都\n";
  // The file begins with a UTF-8 byte-order mark that the expected text lacks, so both reply forms
  // must strip it.
  home.write("Vault/a.md", "\xEF\xBB\xBF" + text);
  const std::string args = Json{{"rootId", id}, {"path", "a.md"}}.dump();
  const auto plain = send("vault_read_text", args, {{"accept", "application/json, text/plain"}});
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(plain.body, text);  // the byte-order mark removed, nothing escaped
  // A wildcard is not enough: plain text is sent only when the accept header names it, and other
  // requests get the JSON string.
  for (const std::string accept : {"*/*", "application/json", ""}) {
    const auto json = send("vault_read_text", args, {{"accept", accept}});
    EXPECT_EQ(json.content_type, "application/json") << accept;
    EXPECT_EQ(json.json(), text) << accept;
  }
  // Refusals keep their record whatever the page accepts.
  home.write("Vault/latin1.md", "caf\xE9");
  // The lone byte 0xE9 would begin a longer UTF-8 sequence that never comes. The request accepts
  // plain text, yet the refusal is still a JSON record.
  const auto refused =
      send("vault_read_text", Json{{"rootId", id}, {"path", "latin1.md"}}.dump(), {{"accept", "text/plain"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json(), error("UNSUPPORTED", "The file is not valid UTF-8 text", "latin1.md"));
}

TEST_F(VaultFileCommands, ReadsManyTextsInOneRequestEachAsASingleReadWould) {
  home.write("Vault/a.md", "alpha");
  // The literal is split because a hex escape takes in as many hex digits as follow; joined, the b
  // and e of "beta" would become part of the last escape.
  home.write("Vault/notes/b.md",
             "\xEF\xBB\xBF"
             "beta");
  home.write("Vault/bad.md", "caf\xE9");
  std::filesystem::create_directories(vault() / "folder");
  // Readable files alternate with a missing one, one in the wrong encoding, an escaping path and a
  // folder. Failures between successes show that one bad path neither ends the batch nor shifts
  // the later answers.
  const Json paths = {"a.md", "missing.md", "notes/b.md", "bad.md", "../outside.md", "folder"};
  const auto reply = call("vault_read_text", {{"rootId", id}, {"paths", paths}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const auto answers = reply.json();
  // Answers match the paths by position alone, so there must be one for each path, refused or not.
  ASSERT_EQ(answers.size(), paths.size());
  EXPECT_EQ(answers[0], Json({{"text", "alpha"}}));
  EXPECT_EQ(answers[2], Json({{"text", "beta"}}));
  // Every refusal is the record the single read of that path answers.
  for (const std::size_t i : {1u, 3u, 4u, 5u}) {
    const auto single = call("vault_read_text", {{"rootId", id}, {"path", paths[i]}});
    EXPECT_EQ(single.status, 400) << paths[i];
    EXPECT_EQ(answers[i], Json({{"error", single.json()}})) << paths[i];
  }
  // Packed, the same entries: each text's bytes after the head, in order.
  const auto packed = call("vault_read_text", {{"rootId", id}, {"paths", paths}, {"packed", true}});
  ASSERT_EQ(packed.status, 200) << packed.body;
  EXPECT_EQ(packed.content_type, "application/octet-stream");
  // The packed body is unpacked and compared with the whole JSON answer, errors included, so the
  // two forms cannot drift apart.
  EXPECT_EQ(unpack(packed.body), answers);
}

TEST_F(VaultFileCommands, PackedBatchedReadsKeepTheBudgetAndTheirArgumentsChecked) {
  // Just over half the budget: one such file stays below the limit and two together pass it. With
  // a budget of 10 each would be 6 bytes, making 12.
  const std::string large(kBatchReadTextBudget / 2 + 1, 'x');
  home.write("Vault/one.md", large);
  home.write("Vault/two.md", large);
  home.write("Vault/small.md", "s\n\"quoted\" \xE4\xBA\xAC");
  const Json paths = {"small.md", "one.md", "two.md", "small.md"};
  const auto packed = call("vault_read_text", {{"rootId", id}, {"paths", paths}, {"packed", true}});
  ASSERT_EQ(packed.status, 200);
  const Json small = {{"text", "s\n\"quoted\" \xE4\xBA\xAC"}};
  // small.md is read at the start but answered with null at the end, so it is the budget used up
  // in between that decides, not the file.
  EXPECT_EQ(unpack(packed.body), Json::array({small, {{"text", large}}, {{"text", large}}, nullptr}));
  const auto refused = call("vault_read_text", {{"rootId", id}, {"paths", paths}, {"packed", "yes"}});
  EXPECT_EQ(refused.status, 400);
  // The message has to name the faulty argument; the rest of its wording is left open.
  EXPECT_NE(refused.body.find("packed"), std::string::npos) << refused.body;
}

TEST_F(VaultFileCommands, BatchedReadsStopAtTheirBudgetAndRefuseBadLists) {
  const std::string large(kBatchReadTextBudget / 2 + 1, 'x');
  home.write("Vault/one.md", large);
  home.write("Vault/two.md", large);
  home.write("Vault/small.md", "s");
  // The budget is checked before a file is read, not after. The second file starts with half the
  // budget used and is returned whole, although it takes the total past the limit; the third then
  // finds none left.
  const auto reply = call("vault_read_text", {{"rootId", id}, {"paths", {"one.md", "two.md", "small.md"}}});
  ASSERT_EQ(reply.status, 200);
  const auto answers = reply.json();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0]["text"].get<std::string>().size(), large.size());
  EXPECT_EQ(answers[1]["text"].get<std::string>().size(), large.size());  // began under the limit
  EXPECT_TRUE(answers[2].is_null());                                      // left for a single read

  // The list must be an array, hold strings only and keep to the allowed number of paths. The last
  // row exceeds that number by one while naming a file that need not exist, as the refusal comes
  // before any read.
  const std::vector<std::pair<Json, std::string>> refused = {
      {"a.md", "invalid type: a string, expected a sequence"},
      {Json::array({"a.md", 3}), "invalid type: an integer, expected a string"},
      {Json(std::vector<std::string>(kMaxBatchReadPaths + 1, "a.md")), "more than 512 paths in one request"},
  };
  for (const auto& [paths, problem] : refused) {
    const auto answer = call("vault_read_text", {{"rootId", id}, {"paths", paths}});
    EXPECT_EQ(answer.status, 400);
    EXPECT_NE(answer.body.find(problem), std::string::npos) << answer.body;
  }
  // For a batch, a vault that is not open fails the whole request with one record instead of one
  // error per path.
  EXPECT_EQ(call("vault_read_text", {{"rootId", "never-opened"}, {"paths", {"a.md"}}}).json(),
            error("PERMISSION", "This vault is not open"));
}

}  // namespace
}  // namespace corvane::testing
