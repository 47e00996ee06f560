/*
 * Checks which links may leave the application and what happens to those that pass. The rule is
 * tested first, against a table in a JSON file and then with byte sequences written out here. The
 * command is then called with a fake opener that records each address, which shows that accepted
 * links arrive unchanged and refused ones do not arrive at all. Failures of the opener must come
 * back as an error record of the command.
 */
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/router.hpp"
#include "links/link_rule.hpp"
#include "links/open_external.hpp"

namespace corvane {
namespace {

// Records every address instead of opening it; fails on demand.
class RecordingOpener final : public LinkOpener {
 public:
  std::expected<void, std::string> open(const std::string& url) override {
    // Recorded before the failure is answered, so a failing opener still shows what it was given.
    opened.push_back(url);
    if (failure) return std::unexpected(*failure);
    return {};
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

class NoContext final : public CommandContext {
 public:
  CommandResult run_blocking(std::function<CommandResult()> work) override { return work(); }
  bool emit(std::string_view, const Json&) override { return true; }
};

CommandResult call(const CommandBody& body, Json args) {
  NoContext context;
  CommandRequest request{.name = "open_external", .args = std::move(args), .body = {}, .headers = {}};
  return body(context, request);
}

TEST(LinkRule, FollowsTheSharedTable) {
  std::ifstream file(LINK_RULE_CASES);
  ASSERT_TRUE(file.good());
  const auto table = nlohmann::json::parse(file);
  // An empty or shortened table would let the loop below pass without checking much, so a minimum
  // size is required.
  ASSERT_GT(table.at("cases").size(), 20u);
  for (const auto& entry : table.at("cases")) {
    const auto url = entry.at("url").get<std::string>();
    const auto result = validate_external_link(url);
    // A null error marks a link that must pass; otherwise the entry holds the exact message
    // expected.
    if (entry.at("error").is_null()) {
      ASSERT_TRUE(result.has_value()) << url << ": " << result.error().message;
      EXPECT_EQ(*result, url);  // unchanged, not lower-cased
    } else {
      ASSERT_FALSE(result.has_value()) << url;
      EXPECT_EQ(result.error().code, VaultErrorCode::invalid_path);
      EXPECT_EQ(result.error().message, entry.at("error").get<std::string>()) << url;
    }
  }
}

TEST(LinkRule, CountsBytesAndKnowsUnicodeSpaceNatively) {
  // 2,048 bytes pass, one more byte fails, even when the characters are fewer.
  const std::string prefix = "https://example.com/";
  // The prefix has 20 bytes, so 2026 letters follow, and the two-byte é brings the total to 2048
  // bytes in 2047 characters. Adding one "a" gives 2048 characters but 2049 bytes, which must
  // fail.
  std::string at_limit = prefix + std::string(2048 - prefix.size() - 2, 'a') + "\xC3\xA9";
  EXPECT_TRUE(validate_external_link(at_limit).has_value());
  EXPECT_EQ(validate_external_link(at_limit + "a").error().message, "Invalid link");
  // These are U+0085, the no-break space, the ideographic space, the line separator and the
  // control character U+009B, none of which a check limited to ASCII would find.
  for (const std::string space : {"\xC2\x85", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8", "\xC2\x9B"}) {
    EXPECT_EQ(validate_external_link(prefix + space).error().message,
              "Links must not contain whitespace or control characters");
  }
  // A text made only of blanks gets the general message, not the one about whitespace.
  EXPECT_EQ(validate_external_link("\xE3\x80\x80\xC2\xA0").error().message, "Invalid link");
  // The byte FF never occurs in UTF-8, and ED A0 80 below encodes a surrogate, which UTF-8
  // forbids.
  EXPECT_EQ(validate_external_link(prefix + "\xFF").error().message, "Invalid link");
  EXPECT_EQ(validate_external_link(prefix + "\xED\xA0\x80").error().message, "Invalid link");
}

TEST(OpenExternal, HandsTheUnchangedAddressToTheOpenerAsOneArgument) {
  auto opener = std::make_shared<RecordingOpener>();
  const auto body = make_open_external(opener);
  // Full of characters that a shell would act on; the opener must receive them as plain text, byte
  // for byte.
  const std::string tricky = "https://example.com/$(touch%20/tmp/x);`id`;rm$IFS-rf&a=|b";
  const auto result = call(body, {{"url", tricky}});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->json.is_null());
  ASSERT_EQ(opener->opened.size(), 1u);
  EXPECT_EQ(opener->opened.front(), tricky);
  // The scheme is recognised in capitals, and the address keeps its capitals.
  EXPECT_TRUE(call(body, {{"url", "MAILTO:a@b.example"}}).has_value());
  EXPECT_EQ(opener->opened.back(), "MAILTO:a@b.example");
}

TEST(OpenExternal, RefusesWithoutCallingTheOpener) {
  auto opener = std::make_shared<RecordingOpener>();
  const auto body = make_open_external(opener);
  const auto refused = call(body, {{"url", "file:///etc/passwd"}});
  ASSERT_FALSE(refused.has_value());
  // Comparing the dumped text also fixes the order of the keys, code before message.
  EXPECT_EQ(refused.error().record.dump(),
            R"({"code":"INVALID_PATH","message":"Only https and mailto links can be opened"})");
  EXPECT_FALSE(call(body, {{"url", "https://a.example/x y"}}).has_value());
  // A wrong type and, in the next call, a missing key are refused while the arguments are read,
  // before the link rule has a text to judge.
  EXPECT_FALSE(call(body, {{"url", 5}}).has_value());
  EXPECT_FALSE(call(body, Json::object()).has_value());
  EXPECT_TRUE(opener->opened.empty());
}

TEST(OpenExternal, ReportsAnOpenerFailureAsIo) {
  auto opener = std::make_shared<RecordingOpener>();
  opener->failure = "No application is registered as handling this file";
  const auto result = call(make_open_external(opener), {{"url", "https://example.com"}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().record.at("code"), "IO");
  EXPECT_EQ(result.error().record.at("message"),
            "Could not open the link: No application is registered as handling this file");
}

TEST(OpenExternal, RegistersUnderItsName) {
  CommandRouter router;
  register_link_commands(router, std::make_shared<RecordingOpener>());
  EXPECT_TRUE(router.has("open_external"));
}

}  // namespace
}  // namespace corvane
