/*
 * Checks how the parts of a write request are decoded before a vault is involved: the
 * percent-encoded path header, the write expectation as header text or tagged JSON, and binary
 * content sent as JSON. Decoders answer nullopt, a VaultError or a plain message for bad input
 * instead of guessing. A maintainer should note that the two expectation forms fail differently,
 * one with a VaultError and the other with text that names the fault.
 */
#include <gtest/gtest.h>

#include "vault/write_request.hpp"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;

TEST(PathHeaderTest, DecodesPercentEscapesOnly) {
  EXPECT_EQ(decode_path_header("notes%2Fmy%20note.md"), "notes/my note.md");
  // A plus sign stays a plus sign; this is percent-decoding, not the form encoding in which it
  // would mean a space.
  EXPECT_EQ(decode_path_header("a+b.md"), "a+b.md");
  EXPECT_EQ(decode_path_header("caf%C3%A9.md"), "café.md");
  EXPECT_EQ(decode_path_header("caf%c3%a9"), "café");
  EXPECT_EQ(decode_path_header(""), "");
  // Covers cut-off escapes, a non-hex digit in either place, and escapes that are well formed but
  // decode to broken UTF-8: %C3 alone begins a two-byte letter that never ends.
  for (const auto bad : {"%", "a%2", "%2G", "%G2", "%C3", "%FF"}) {
    EXPECT_EQ(decode_path_header(bad), std::nullopt) << bad;
  }
}

TEST(ExpectHeaderTest, ParsesTheThreeForms) {
  // A missing header, an empty one and "any" all mean that the write is unconditional.
  EXPECT_EQ(parse_expect_header(std::nullopt).value(), Expect::any());
  EXPECT_EQ(parse_expect_header("").value(), Expect::any());
  EXPECT_EQ(parse_expect_header("any").value(), Expect::any());
  EXPECT_EQ(parse_expect_header("absent").value(), Expect::absent());
  EXPECT_EQ(parse_expect_header("1700000000123.456").value(), Expect::mtime(1700000000123.456));
  EXPECT_EQ(parse_expect_header("-5").value(), Expect::mtime(-5));
  EXPECT_EQ(parse_expect_header("+1.5e3").value(), Expect::mtime(1500));
  EXPECT_EQ(parse_expect_header(".5").value(), Expect::mtime(0.5));
  // Too small a number rounds to zero and is accepted, whereas 1e400 in the list below is too
  // large for a double and is refused.
  EXPECT_EQ(parse_expect_header("1e-400").value(), Expect::mtime(0));
  for (const auto bad :
       {"Any", "ABSENT", "12abc", " 12", "12 ", "1e400", "nan", "inf", "0x10", "1e", ".", "-", "1,5"}) {
    const auto parsed = parse_expect_header(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    // The same error answers each bad form and carries no path, since the header is judged on its
    // own.
    EXPECT_EQ(parsed.error(), VaultError(VaultErrorCode::invalid_path, "Invalid write expectation")) << bad;
  }
}

TEST(ExpectJsonTest, DecodesTheTaggedFormAndNamesFaults) {
  EXPECT_EQ(expect_from_json(Json::parse(R"({"kind":"any"})")).value(), Expect::any());
  EXPECT_EQ(expect_from_json(Json::parse(R"({"kind":"absent","extra":1})")).value(), Expect::absent());
  EXPECT_EQ(expect_from_json(Json::parse(R"({"kind":"mtime","ms":1700000000123.457})")).value(),
            Expect::mtime(1700000000123.457));
  // Key order does not matter: ms may come before the kind that gives it meaning.
  EXPECT_EQ(expect_from_json(Json::parse(R"({"ms":5,"kind":"mtime"})")).value(), Expect::mtime(5));
  const std::pair<std::string_view, std::string_view> faults[] = {
      {R"({})", "missing field `kind`"},
      {R"({"kind":"Any"})", "unknown variant `Any`, expected one of `any`, `absent`, `mtime`"},
      {R"({"kind":"mtime"})", "missing field `ms`"},
      {R"({"kind":"mtime","ms":"5"})", "invalid type: string \"5\", expected f64"},
      {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"("any")", "invalid type: string \"any\", expected internally tagged enum Expect"},
  };
  for (const auto& [text, message] : faults) {
    const auto decoded = expect_from_json(Json::parse(text));
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error(), message) << text;
  }
}

TEST(BinaryBodyTest, AcceptsByteArraysAndIndexedObjects) {
  EXPECT_EQ(body_as_bytes(Json::parse("[104, 105]")), "hi");
  // Keys are byte positions, so 104 at "0" comes first and the result is "hi" whatever order the
  // members are written in.
  EXPECT_EQ(body_as_bytes(Json::parse(R"({"1": 105, "0": 104})")), "hi");
  EXPECT_EQ(body_as_bytes(Json::parse("[]")), "");
  EXPECT_EQ(body_as_bytes(Json::parse("[0, 255]")), std::string("\x00\xff", 2));
  // Numbers must be written as integers from 0 to 255, so 1.0 and 1e0 fail although their value is
  // whole. Object keys must run from 0 without a gap, which {"0", "2"} does not.
  for (const auto bad : {"[104, 256]", "[1.5]", "[1.0]", "[1e0]", "[-1]", "[\"a\"]", R"({"0": 1, "2": 3})",
                         R"({"a": 1})", "\"hi\"", "42", "null"}) {
    EXPECT_EQ(body_as_bytes(Json::parse(bad)), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace corvane
