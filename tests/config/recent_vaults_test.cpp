/*
 * Pins the exact text of the recent vaults list and the limits of what its parser accepts. Lists
 * are serialized, compared byte for byte and parsed back; hand-written texts then show that one
 * bad entry makes the whole list unreadable instead of being skipped.
 */
#include <gtest/gtest.h>

#include "config/recent_vaults_file.hpp"

namespace corvane {
namespace {

TEST(RecentVaultsFile, WritesThePrettyFormWithoutAFinalLineBreak) {
  EXPECT_EQ(serialize_recent_vaults({}), "[]");
  // The second entry covers escaping: quotes and backslashes get a backslash, while the umlaut
  // stays as raw UTF-8.
  const std::vector<RecentVault> list = {{"v1", "Notes", "/home/u/Notes", 17}, {"v2", "Ärger \"q\"", "/x\\y", 0}};
  EXPECT_EQ(serialize_recent_vaults(list),
            "[\n"
            "  {\n"
            "    \"id\": \"v1\",\n"
            "    \"name\": \"Notes\",\n"
            "    \"path\": \"/home/u/Notes\",\n"
            "    \"lastOpenedMs\": 17\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"v2\",\n"
            "    \"name\": \"Ärger \\\"q\\\"\",\n"
            "    \"path\": \"/x\\\\y\",\n"
            "    \"lastOpenedMs\": 0\n"
            "  }\n"
            "]");
  EXPECT_EQ(parse_recent_vaults(serialize_recent_vaults(list)), list);
}

TEST(RecentVaultsFile, ReadsLenientlyAsToKeysAndStrictlyAsToValues) {
  // This time is 2^64 - 1, the largest value 64 unsigned bits can hold; the case one higher must
  // be refused, not wrapped to 0.
  const std::string entry = R"({"id":"v1","name":"n","path":"/p","lastOpenedMs":18446744073709551615})";
  struct Case {
    std::string text;
    bool readable;
  };
  // Key order and unknown keys don't matter, and the id nested in extra is no duplicate. Times
  // must be written as plain integers, so 1.0 and 1e3 fail although their values are whole.
  const std::vector<Case> cases = {
      {"[]", true},
      {" [" + entry + "] \n", true},
      {R"([{"lastOpenedMs":1,"path":"/p","name":"n","id":"v1","extra":{"deep":[1,{"id":2}]},"more":null}])", true},
      {R"([{"id":"v1","name":"n","path":"/p"}])", false},
      {R"([{"id":"v1","name":"n","path":"/p","lastOpenedMs":-1}])", false},
      {R"([{"id":"v1","name":"n","path":"/p","lastOpenedMs":1.5}])", false},
      {R"([{"id":"v1","name":"n","path":"/p","lastOpenedMs":1.0}])", false},
      {R"([{"id":"v1","name":"n","path":"/p","lastOpenedMs":1e3}])", false},
      {R"([{"id":"v1","name":"n","path":"/p","lastOpenedMs":18446744073709551616}])", false},
      {R"([{"id":"v1","name":"n","path":"/p","lastOpenedMs":"1"}])", false},
      {R"([{"id":"v1","id":"v2","name":"n","path":"/p","lastOpenedMs":1}])", false},
      {R"([{"id":1,"name":"n","path":"/p","lastOpenedMs":1}])", false},
      {R"([{"id":"v1","name":null,"path":"/p","lastOpenedMs":1}])", false},
      {"[" + entry + ",1]", false},
      {"[[]]", false},
      {entry, false},
      {"[" + entry + "] x", false},
      {"[" + entry + "][]", false},
      {"[" + entry, false},
      {"", false},
      {"[\"\xff\"]", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(parse_recent_vaults(test.text).has_value(), test.readable) << test.text;
  }
  const auto parsed = parse_recent_vaults("[" + entry + "]");
  ASSERT_TRUE(parsed);
  // A detour through double would round this number up to 2^64, so the exact value is checked as
  // well as the acceptance.
  EXPECT_EQ(parsed->at(0).last_opened_ms, 18446744073709551615ull);
}

}  // namespace
}  // namespace corvane
