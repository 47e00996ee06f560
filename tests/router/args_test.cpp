/*
 * Checks how command arguments are read from JSON into typed values. A required argument must be
 * present, not null and of the right type; an optional one may be absent or null but is still
 * refused when its type is wrong. Refusals carry a plain text that names the key and the command,
 * and the tests compare most of these texts in full.
 */
#include <gtest/gtest.h>

#include "commands/args.hpp"

namespace corvane {
namespace {

// The fixed command name is the one that the expected refusal texts quote.
CommandRequest request_with(Json args) {
  CommandRequest request;
  request.name = "vault_open";
  request.args = std::move(args);
  return request;
}

TEST(Arguments, RequiredValuesOfEachType) {
  // 18446744073709551615 is the largest unsigned 64-bit value, so it shows that large numbers do
  // not lose digits by passing through a double.
  const auto request = request_with(Json::parse(
      R"({"rootId":"v1","deleteRemote":true,"mtimeMs":1.5,"count":-3,"size":7,"any":[1],"big":18446744073709551615})"));
  EXPECT_EQ(required_arg<std::string>(request, "rootId").value(), "v1");
  EXPECT_EQ(required_arg<bool>(request, "deleteRemote").value(), true);
  EXPECT_EQ(required_arg<double>(request, "mtimeMs").value(), 1.5);
  // A whole number is accepted where a double is wanted; the reverse, a fraction for an integer,
  // is refused in the next test.
  EXPECT_EQ(required_arg<double>(request, "size").value(), 7.0);
  EXPECT_EQ(required_arg<std::int64_t>(request, "count").value(), -3);
  EXPECT_EQ(required_arg<std::uint64_t>(request, "size").value(), 7u);
  EXPECT_EQ(required_arg<std::uint64_t>(request, "big").value(), 18446744073709551615u);
  EXPECT_EQ(required_arg<Json>(request, "any").value(), Json::parse("[1]"));
}

TEST(Arguments, RefusalsNameTheKeyAndTheCommand) {
  const auto request = request_with(
      Json::parse(R"({"rootId":5,"flag":"yes","count":1.5,"size":-1,"big":18446744073709551615,"nothing":null})"));
  // The word `template` is needed because the type of `result` depends on the lambda's parameter.
  auto text = [](const auto& result) { return result.error().record.template get<std::string>(); };
  EXPECT_EQ(text(required_arg<std::string>(request, "rootId")),
            "invalid args `rootId` for command `vault_open`: invalid type: an integer, expected a string");
  EXPECT_EQ(text(required_arg<std::string>(request, "missing")),
            "invalid args `missing` for command `vault_open`: missing required key missing");
  // For a required argument, null gives the same text as a missing key, not a type error.
  EXPECT_EQ(text(required_arg<std::string>(request, "nothing")),
            "invalid args `nothing` for command `vault_open`: missing required key nothing");
  EXPECT_EQ(text(required_arg<bool>(request, "flag")),
            "invalid args `flag` for command `vault_open`: invalid type: a string, expected a boolean");
  EXPECT_EQ(text(required_arg<std::int64_t>(request, "count")),
            "invalid args `count` for command `vault_open`: invalid type: a floating-point number, expected a "
            "signed 64-bit integer");
  // A number outside the range of the wanted type is refused, not wrapped: -1 does not fit
  // unsigned, and the largest unsigned value does not fit signed.
  EXPECT_FALSE(required_arg<std::uint64_t>(request, "size"));
  EXPECT_FALSE(required_arg<std::int64_t>(request, "big"));
}

TEST(Arguments, OptionalValuesAreAbsentOrNullButNeverIllTyped) {
  const auto request = request_with(Json::parse(R"({"name":null,"path":"a.md","limit":"10"})"));
  // value() opens the outer result, which succeeded; the nullopt inside it says that no argument
  // was given.
  EXPECT_EQ(optional_arg<std::string>(request, "name").value(), std::nullopt);
  EXPECT_EQ(optional_arg<std::string>(request, "absent").value(), std::nullopt);
  EXPECT_EQ(optional_arg<std::string>(request, "path").value(), "a.md");
  // The text "10" is not converted to a number.
  const auto limit = optional_arg<std::uint64_t>(request, "limit");
  ASSERT_FALSE(limit);
  EXPECT_EQ(limit.error().record.get<std::string>(),
            "invalid args `limit` for command `vault_open`: invalid type: a string, expected an unsigned 64-bit "
            "integer");
}

}  // namespace
}  // namespace corvane
