/*
 * Exercises the config store against a real folder. update_config lays a patch over the stored
 * document, writes config.json and answers the merged result, while read_config_locked answers the
 * current document and moves a damaged file aside. The tests compare those answers with the bytes
 * on disk, so they also show what a refused patch or a plain read leaves untouched.
 */
#include <gtest/gtest.h>

#include <thread>

#include "config/app_state.hpp"
#include "config/config_store.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;

// Gives each test its own temporary home and registry state. The helpers look at the disk
// directly, not through the store under test.
class ConfigStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path data() const { return home.path() / "app.corvane.desktop"; }
  std::string file() const { return home.read("app.corvane.desktop/config.json"); }
  bool has_file() const { return std::filesystem::exists(data() / "config.json"); }
  std::vector<std::string> set_aside() const {
    std::vector<std::string> names;
    // The folder may not exist yet, and directory_iterator would throw on it.
    if (!std::filesystem::exists(data())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(data())) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("config.corrupt-")) names.push_back(name);
    }
    return names;
  }

  // Must stay declared before state, whose initializer calls data() and so needs home already
  // built.
  testing::TempDir home;
  std::shared_ptr<AppState> state = load_vault_registry(data());
};

TEST_F(ConfigStoreTest, NoFileReadsEmptyAndTheFirstWriteCreatesIt) {
  // Reading alone must not create the file.
  EXPECT_EQ(read_config_locked(*state), ConfigDocument::object());
  EXPECT_FALSE(has_file());
  auto merged = update_config(*state, Json::parse(R"({"ui": {}})"));
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_EQ(merged->dump(), R"({"ui":{}})");
  EXPECT_EQ(file(), "{\n  \"ui\": {}\n}");
}

TEST_F(ConfigStoreTest, WritesSortedKeysAtEveryLevelAndMergesShallowly) {
  // value() throws if the patch is refused, so a failed setup ends the test here.
  update_config(*state, Json::parse(R"({"workspace": {"z": 1, "a": {"y": 2, "b": 3}}, "ui": {"x": 1}})")).value();
  // Sections are replaced whole: "ui" goes from {"x":1} to {"y":2} with no trace of "x", and the
  // null "plugins" is not stored.
  update_config(*state, Json::parse(R"({"window": [1, 2], "settings": {"k": true}, "plugins": null,
                                        "onboarding": {"lastVaultId": "v1"}, "ui": {"y": 2}})"))
      .value();
  EXPECT_EQ(file(),
            "{\n"
            "  \"onboarding\": {\n    \"lastVaultId\": \"v1\"\n  },\n"
            "  \"settings\": {\n    \"k\": true\n  },\n"
            "  \"ui\": {\n    \"y\": 2\n  },\n"
            "  \"window\": [\n    1,\n    2\n  ],\n"
            "  \"workspace\": {\n    \"a\": {\n      \"b\": 3,\n      \"y\": 2\n    },\n    \"z\": 1\n  }\n"
            "}");
  // Null removes a section; removing an absent one still rewrites and answers.
  auto merged = update_config(*state, Json::parse(R"({"settings": null, "plugins": null})")).value();
  EXPECT_FALSE(merged.contains("settings"));
  EXPECT_EQ(read_config_locked(*state), merged);
  // An empty patch changes nothing and answers the stored document.
  EXPECT_EQ(update_config(*state, Json::object()).value(), merged);
}

TEST_F(ConfigStoreTest, RefusesUnknownKeysAndOversizedValuesBeforeTouchingAnything) {
  update_config(*state, Json::parse(R"({"ui": {"keep": 1}})")).value();
  const std::string before = file();

  // One unknown key refuses the whole patch; otherwise the valid "ui": {} would have wiped "keep".
  auto unknown = update_config(*state, Json::parse(R"({"ui": {}, "extra": 1})"));
  EXPECT_EQ(unknown.error(), VaultError(VaultErrorCode::unsupported, "Config key \"extra\" is not allowed", "extra"));

  // A compact value of exactly 512 KiB passes; one byte more does not.
  const std::string exact(512 * 1024 - 2, 'x');
  // The two quotes count towards the size: 524,287 + 2 is 524,289 bytes, one over 512 KiB, while
  // the text above comes to exactly 524,288.
  const std::string over(512 * 1024 - 1, 'x');
  auto too_big = update_config(*state, Json{{"settings", over}, {"ui", 1}});
  EXPECT_EQ(too_big.error(),
            VaultError(VaultErrorCode::unsupported, "Config value for \"settings\" exceeds 512 KB", "settings"));
  EXPECT_EQ(file(), before);
  // Keys are checked in ascending order: the first failing one decides.
  EXPECT_EQ(update_config(*state, Json{{"zzz", 1}, {"aaa", 1}}).error().path, "aaa");
  EXPECT_TRUE(update_config(*state, Json{{"settings", exact}}));
}

TEST_F(ConfigStoreTest, ADocumentOverTheFileCapIsRefusedAndTheFileKept) {
  update_config(*state, Json::parse(R"({"ui": {"keep": 1}})")).value();
  const std::string before = file();
  // Each value stays below the 512 KB limit for one section, so the total has to trigger the
  // refusal: five of them already make 2,500 KiB against 2,048.
  const std::string big(500 * 1024, 'x');
  Json patch;
  for (const auto key : kConfigKeys) patch[std::string(key)] = big;
  auto refused = update_config(*state, patch);
  EXPECT_EQ(refused.error(),
            VaultError(VaultErrorCode::unsupported, "File is larger than the 2 MB write limit", "config.json"));
  EXPECT_EQ(file(), before);
}

TEST_F(ConfigStoreTest, DamagedFilesAreSetAsideAndReadAsEmpty) {
  // Covers valid JSON that is not an object, a truncated object, bytes that are not UTF-8, and a
  // file one byte over 2 MiB.
  const std::vector<std::string> damaged = {"[1, 2]", "42", "{\"ui\": ", "\xff\xfe",
                                            std::string(2 * 1024 * 1024 + 1, ' ')};
  for (const auto& content : damaged) {
    home.write("app.corvane.desktop/config.json", content);
    // The read itself moves the file away, which the next checks rely on.
    EXPECT_EQ(read_config_locked(*state), ConfigDocument::object());
    EXPECT_FALSE(has_file());
    const auto aside = set_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(home.read("app.corvane.desktop/" + aside[0]), content);
    // Cleared so that the next round again finds exactly one file.
    std::filesystem::remove(data() / aside[0]);
  }
  // Exactly 2 MiB is still read.
  std::string exact = R"({"ui": 1})";
  // JSON allows trailing spaces, so the padding changes the size but not the content.
  exact.resize(2 * 1024 * 1024, ' ');
  home.write("app.corvane.desktop/config.json", exact);
  EXPECT_EQ(read_config_locked(*state).dump(), R"({"ui":1})");
}

TEST_F(ConfigStoreTest, TwoDamagedFilesInARowAreBothKept) {
  home.write("app.corvane.desktop/config.json", "first {");
  read_config_locked(*state);
  home.write("app.corvane.desktop/config.json", "second {");
  // The second file is set aside right after the first, so the two names must differ or one would
  // overwrite the other.
  read_config_locked(*state);
  std::vector<std::string> contents;
  for (const auto& name : set_aside()) contents.push_back(home.read("app.corvane.desktop/" + name));
  // Directory iteration has no fixed order.
  std::ranges::sort(contents);
  EXPECT_EQ(contents, (std::vector<std::string>{"first {", "second {"}));
}

TEST_F(ConfigStoreTest, SectionsOutsideTheListAreDroppedOnReadAndOnTheNextWrite) {
  home.write("app.corvane.desktop/config.json", R"({"extra": 1, "ui": {"a": 1}})");
  EXPECT_EQ(read_config_locked(*state).dump(), R"({"ui":{"a":1}})");
  // Reading filters its answer but leaves the file as it was; the unknown section goes with the
  // next write.
  EXPECT_EQ(home.read("app.corvane.desktop/config.json"), R"({"extra": 1, "ui": {"a": 1}})");
  update_config(*state, Json::parse(R"({"window": 1})")).value();
  EXPECT_EQ(file(), "{\n  \"ui\": {\n    \"a\": 1\n  },\n  \"window\": 1\n}");
}

TEST_F(ConfigStoreTest, AFileThatCannotBeReadIsNeverReplacedByOnePatch) {
  // A folder where config.json should be: present, but not readable as a file.
  std::filesystem::create_directories(data() / "config.json");
  EXPECT_EQ(read_config_locked(*state), ConfigDocument::object());
  // The read above answered an empty document. Merging into that and writing it would lose
  // whatever is there, so an update must tell an unreadable file from a missing one.
  auto refused = update_config(*state, Json::parse(R"({"ui": {}})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().path, "config.json");
  EXPECT_TRUE(std::filesystem::is_directory(data() / "config.json"));
}

TEST_F(ConfigStoreTest, ConcurrentWritersNeverLoseAWholeSection) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 50; ++i) {
    threads.emplace_back([&, i] {
      // Several threads share a section: thread i writes the value i to key i modulo the number of
      // keys.
      const std::string key(kConfigKeys[i % kConfigKeys.size()]);
      EXPECT_TRUE(update_config(*state, Json{{key, i}}));
    });
  }
  for (auto& thread : threads) thread.join();
  const auto stored = ConfigDocument::parse(file());
  // If two updates overlapped between read and write, the later one could drop a section the other
  // had just added.
  ASSERT_EQ(stored.size(), kConfigKeys.size());
  for (std::size_t k = 0; k < kConfigKeys.size(); ++k) {
    const int value = stored[std::string(kConfigKeys[k])].get<int>();
    // Which thread wrote last is open, so the remainder is compared: with six keys, say, section 1
    // could hold 1, 7 or 13.
    EXPECT_EQ(static_cast<std::size_t>(value) % kConfigKeys.size(), k) << "a section holds a value written for it";
  }
  // No thread took another's write in progress for a damaged file.
  EXPECT_EQ(set_aside().size(), 0u);
}

}  // namespace
}  // namespace corvane
