/*
 * Pins the strict JSON parser, the member reader on top of it and the compact and indented
 * writers. Parsing answers a value or an error; the reader tests then hand the value to a
 * JsonObjectReader, call its typed getters and look at ok() and error() afterwards. A reader keeps
 * its first fault, so checks that need an independent verdict build a fresh one.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// A depth of 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(StrictJson, RefusesWhatARecordMustNotContain) {
  // The inputs 100,000 levels deep must come back as refusals; code that recursed once per level
  // could run out of stack on them.
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {R"({"a":1,"a":1})", "repeated key"},
      {R"({"x":{"b":true,"c":1,"b":false}})", "repeated key in a nested object"},
      {R"([{"k":1},{"k":2,"k":3}])", "repeated key inside an array"},
      {R"({"a":1} x)", "trailing text"},
      {R"({"a":1)", "truncated"},
      {"", "empty"},
      {"not json", "not JSON"},
      {"{\"a\":\"\xff\"}", "a string that is not UTF-8"},
      {nested_arrays(kMaxJsonDepth + 1), "one level too deep"},
      {nested_arrays(100'000), "nesting 100,000 deep"},
      {std::string(100'000, '['), "100,000 unclosed arrays"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_strict_json(c.text).has_value()) << c.why;
  }
  // Together with the kMaxJsonDepth + 1 case above, this fixes the limit from both sides.
  EXPECT_TRUE(parse_strict_json(nested_arrays(kMaxJsonDepth)).has_value());
}

TEST(StrictJson, KeepsWholeNumbersExactAndTellsTheirKinds) {
  auto parsed = parse_strict_json(R"({"max":18446744073709551615,"over":18446744073709551616,"odd":9007199254740993,)"
                                  R"("neg":-5,"zero":-0,"frac":1.5,"exp":1e3,"text":"1","min":-9223372036854775808})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  JsonObjectReader reader(*parsed);
  EXPECT_EQ(reader.required_unsigned("max"), 18446744073709551615ull);
  // This is 2^53 + 1, which a double cannot hold: a detour through floating point would give
  // 9007199254740992.
  EXPECT_EQ(reader.required_unsigned("odd"), 9007199254740993ull);
  EXPECT_EQ(reader.required_signed("odd"), 9007199254740993ll);
  EXPECT_EQ(reader.required_signed("neg"), -5);
  EXPECT_EQ(reader.required_signed("min"), INT64_MIN);
  EXPECT_TRUE(reader.ok()) << *reader.error();

  // "over" is 2^64, one past the unsigned range, and "zero" is written -0, which is refused as
  // unsigned although it equals 0. With one shared reader, the first fault would make all later
  // keys look refused.
  for (const char* key : {"over", "neg", "zero", "frac", "exp", "text"}) {
    JsonObjectReader strict(*parsed);
    strict.required_unsigned(key);
    EXPECT_FALSE(strict.ok()) << key << " read as an unsigned integer";
  }
  // "max" was readable as unsigned but lies above INT64_MAX, so the signed getter has to refuse
  // it.
  for (const char* key : {"max", "over", "frac", "exp", "text"}) {
    JsonObjectReader strict(*parsed);
    strict.required_signed(key);
    EXPECT_FALSE(strict.ok()) << key << " read as a signed integer";
  }
}

TEST(StrictJson, MemberReadersTellMissingNullAndWrongTypes) {
  auto parsed = parse_strict_json(R"({"s":"x","b":true,"n":null,"o":{},"a":[]})");
  ASSERT_TRUE(parsed.has_value());

  JsonObjectReader reader(*parsed, "record");
  EXPECT_EQ(reader.required_string("s"), "x");
  EXPECT_TRUE(reader.required_bool("b"));
  // For optional getters an explicit null counts as missing and is no fault.
  EXPECT_EQ(reader.optional_string("n"), std::nullopt);
  EXPECT_EQ(reader.optional_unsigned("missing"), std::nullopt);
  EXPECT_NE(reader.optional_object("o"), nullptr);
  EXPECT_EQ(reader.optional_array("n"), nullptr);
  EXPECT_TRUE(reader.ok());

  reader.required_bool("s");
  // A second fault on the same reader, which must not replace the message about `s`.
  reader.required_string("absent");
  ASSERT_FALSE(reader.ok());
  EXPECT_EQ(*reader.error(), "record: `s` is not a boolean") << "the first fault is kept";

  JsonObjectReader optional_but_wrong(*parsed);
  // Optional excuses a missing or null member, not one of the wrong type.
  optional_but_wrong.optional_bool("s");
  EXPECT_FALSE(optional_but_wrong.ok());

  // The fault is there from construction, before a member is asked for.
  JsonObjectReader not_an_object(JsonValue::array());
  EXPECT_FALSE(not_an_object.ok());

  // A required member that is null or of another kind is a fault, named for the kind that was due.
  const struct {
    void (*read)(JsonObjectReader&);
    const char* fault;
  } wrong_kinds[] = {
      {[](JsonObjectReader& r) { r.required_string("n"); }, "record: `n` is not a string"},
      {[](JsonObjectReader& r) { r.required_unsigned("n"); }, "record: `n` is not an unsigned integer"},
      {[](JsonObjectReader& r) { r.required_signed("s"); }, "record: `s` is not a 64-bit integer"},
      {[](JsonObjectReader& r) { EXPECT_TRUE(r.required_object("a").empty()); }, "record: `a` is not an object"},
      {[](JsonObjectReader& r) { EXPECT_TRUE(r.required_array("n").is_array()); }, "record: `n` is not an array"},
      {[](JsonObjectReader& r) { EXPECT_EQ(r.optional_object("a"), nullptr); }, "record: `a` is not an object"},
  };
  for (const auto& c : wrong_kinds) {
    JsonObjectReader wrong(*parsed, "record");
    c.read(wrong);
    // The getters still return something usable after a fault, such as an empty object or a null
    // pointer, so the failure has to be read from ok().
    ASSERT_FALSE(wrong.ok()) << c.fault;
    EXPECT_EQ(*wrong.error(), c.fault);
  }
}

TEST(StrictJson, ReadsObjectsIntoByteOrderedMaps) {
  auto parsed = parse_strict_json(R"({"b.md":1,"a.md":2,"B.md":3})");
  ASSERT_TRUE(parsed.has_value());
  std::string order;
  for (const auto& [key, value] : parsed->items()) order += key + " ";
  // "B" is byte 0x42 and "a" is 0x61, so upper case sorts first whatever the order in the text.
  EXPECT_EQ(order, "B.md a.md b.md ");
}

TEST(CompactJson, WritesDeclaredOrderWithoutWhiteSpace) {
  JsonRecord record;
  // "z" goes in before "a" to show that a JsonRecord keeps insertion order, unlike the parsed maps
  // above.
  record["z"] = 1;
  record["a"] = JsonRecord::array({"x", nullptr});
  record["m"] = JsonRecord::object();
  record["u"] = 18446744073709551615ull;
  record["d"] = 1700000000123.456;
  EXPECT_EQ(*write_compact_json(record),
            R"({"z":1,"a":["x",null],"m":{},"u":18446744073709551615,"d":1700000000123.456})");
  EXPECT_EQ(*write_indented_json(JsonRecord{{"k", 1}}), "{\n  \"k\": 1\n}");

  JsonRecord broken;
  // 0xC3 opens a two-byte character that never ends; the writer must report this as an error
  // value.
  broken["name"] = std::string("\xc3");
  auto written = write_compact_json(broken);
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().find("UTF-8"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace corvane
