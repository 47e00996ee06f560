/*
 * Checks how sync state is kept as JSON files in one folder: a record per vault, plus account.json
 * and device.json. Each test gets a fresh temporary directory, and the functions are pointed at
 * its "sync" subfolder, which is absent until a test or a save makes it. Tests plant raw text with
 * put() or save through the real functions, then compare the parsed value or the exact bytes on
 * disk. This pins both what the readers accept and the format the writers produce.
 */
#include "sync/store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace corvane::sync {
namespace {

// The accepted form is a lowercase v and 16 lowercase hex digits. The record of this id lives in
// "vault-v0123456789abcdef.json".
constexpr std::string_view kId = "v0123456789abcdef";

class SyncStore : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return dir_.path() / "sync"; }
  void put(std::string_view name, std::string_view text) const { dir_.write("sync/" + std::string(name), text); }
  std::string file(std::string_view name) const { return dir_.read("sync/" + std::string(name)); }
  bool exists(std::string_view name) const { return std::filesystem::exists(folder() / name); }

  corvane::testing::TempDir dir_;
  corvane::testing::ScriptedRandom random_;
};

TEST_F(SyncStore, ARecordWithOnlyItsRequiredKeysReadsWithDefaults) {
  // The vault id inside the state differs from the one in the file name, and the read still
  // succeeds: the two ids are independent.
  put("vault-v0123456789abcdef.json", R"({"enabled":true,"state":{"syncVaultId":"v1111111111111111","name":"Notes"}})");
  auto record = read_vault_record(folder(), kId);
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->enabled);
  EXPECT_EQ(record->scope, ScopeOptions{});
  EXPECT_EQ(record->state.sync_vault_id, "v1111111111111111");
  EXPECT_EQ(record->state.name, "Notes");
  EXPECT_TRUE(record->state.base.empty());
  EXPECT_EQ(record->last_sync_ms, std::nullopt);
  EXPECT_EQ(record->last_error, std::nullopt);
  EXPECT_TRUE(record->last_conflicts.empty());
  EXPECT_TRUE(record->too_large.empty());
}

TEST_F(SyncStore, DamagedRecordsReadAsNone) {
  const std::string state = R"("state":{"syncVaultId":"v1111111111111111","name":"N"})";
  // Damage of any kind must give no record rather than a partly filled one. The texts cover a
  // missing state, a negative and a fractional time, wrong types, a repeated key, a hash entry
  // without sha256 and a record cut off before its last brace. The 100,000 nested brackets would
  // exhaust the stack of a parser that recurses without a limit.
  const std::string cases[] = {
      R"({"enabled":true})",
      R"({"enabled":true,)" + state + R"(,"lastSyncMs":-1})",
      R"({"enabled":true,)" + state + R"(,"lastSyncMs":1.5})",
      R"({"enabled":"true",)" + state + "}",
      R"({"enabled":true,"enabled":true,)" + state + "}",
      R"({"enabled":true,)" + state + R"(,"scope":{"themes":"no"}})",
      R"({"enabled":true,)" + state + R"(,"tooLarge":[1]})",
      R"({"enabled":true,"state":{"syncVaultId":"v1","name":"N","hashes":{"a":{"size":1,"mtimeUs":1}}}})",
      R"({"enabled":true,)" + state,
      "not json",
      "",
      std::string(100'000, '[') + std::string(100'000, ']'),
  };
  for (const auto& text : cases) {
    put("vault-v0123456789abcdef.json", text);
    // The message is cut to 120 characters because the nested case is 200,000 long.
    EXPECT_EQ(read_vault_record(folder(), kId), std::nullopt) << text.substr(0, 120);
  }
  std::filesystem::remove(folder() / "vault-v0123456789abcdef.json");
  EXPECT_EQ(read_vault_record(folder(), kId), std::nullopt) << "missing";
}

TEST_F(SyncStore, WritesCompactRecordsInByteOrderAndDropsUnknownKeys) {
  // The size is 2^64 - 1, which a signed integer or a double could not hold exactly, and the
  // negative mtimeUs is a valid time before the epoch. Keys come in a different order from the one
  // written back.
  put("vault-v0123456789abcdef.json",
      R"({"extra":1,"state":{"name":"N","syncVaultId":"v1111111111111111","base":{"a.md":"x","B.md":"y"},)"
      R"("hashes":{"a.md":{"sha256":"s","size":18446744073709551615,"mtimeUs":-5}}},"enabled":false})");
  auto record = read_vault_record(folder(), kId);
  ASSERT_TRUE(record.has_value());
  ASSERT_TRUE(save_vault_record(folder(), kId, *record).has_value());
  // "B.md" comes before "a.md" because B is byte 0x42 and a is 0x61. Keys absent from the input
  // are written out as null, an empty list or their defaults, and "extra" is gone.
  EXPECT_EQ(file("vault-v0123456789abcdef.json"),
            R"({"enabled":false,"scope":{"config":true,"themes":true,"snippets":true,"bookmarks":true},)"
            R"("state":{"syncVaultId":"v1111111111111111","name":"N","base":{"B.md":"y","a.md":"x"},)"
            R"("hashes":{"a.md":{"size":18446744073709551615,"mtimeUs":-5,"sha256":"s"}}},)"
            R"("lastSyncMs":null,"lastError":null,"lastConflicts":[],"tooLarge":[]})");
  EXPECT_EQ(read_vault_record(folder(), kId), record) << "round trip";
}

TEST_F(SyncStore, OnlyVaultIdsNameRecordFiles) {
  VaultRecord record;
  record.enabled = true;
  // Near misses of the id form: a capital V, capital hex digits, 15 digits instead of 16, a path
  // that would leave the folder, and a name far too long for a file.
  for (std::string id : std::vector<std::string>{"V0123456789abcdef", "v0123456789ABCDEF", "v0123456789abcde", "../x",
                                                 std::string(10'000, 'v')}) {
    auto saved = save_vault_record(folder(), id, record);
    ASSERT_FALSE(saved.has_value()) << id.substr(0, 40);
    EXPECT_EQ(saved.error(), "invalid vault id");
    EXPECT_EQ(read_vault_record(folder(), id), std::nullopt);
    // Removing under an invalid id succeeds, unlike saving: no record can exist under such a name,
    // so there is nothing to remove.
    EXPECT_TRUE(remove_vault_record(folder(), id).has_value());
  }
  // The id has to be checked before the folder is created, or a refused save would leave an empty
  // folder behind.
  EXPECT_FALSE(std::filesystem::exists(folder())) << "nothing was written";
}

TEST_F(SyncStore, AFailedSaveLeavesTheOldFileWhole) {
  VaultRecord record;
  record.state.name = "first";
  ASSERT_TRUE(save_vault_record(folder(), kId, record).has_value());
  const std::string before = file("vault-v0123456789abcdef.json");

  record.state.name = "\xff";  // not UTF-8: the serialiser refuses it
  auto saved = save_vault_record(folder(), kId, record);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(file("vault-v0123456789abcdef.json"), before);

  // A record over the 64 MiB cap is refused by the write itself.
  record.state.name = std::string(kMaxStateFileBytes, 'n');
  // The name alone fills the whole cap, so the JSON around it takes the record over. Unlike the
  // bad UTF-8 above, this text serialises well and fails at a later step.
  saved = save_vault_record(folder(), kId, record);
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("64 MB"), std::string::npos) << saved.error();
  EXPECT_EQ(file("vault-v0123456789abcdef.json"), before);
}

TEST_F(SyncStore, RemovingRecordsLeavesOtherFiles) {
  // Two of these names fit the record form. "vault-v123.json" is too short and
  // "vault-V0123456789ABCDEF.json" has capitals, so both must survive with the unrelated files.
  for (const char* name : {"vault-v0123456789abcdef.json", "vault-vfedcba9876543210.json", "vault-v123.json",
                           "vault-V0123456789ABCDEF.json", "account.json", "device.json", "notes.txt"}) {
    put(name, "{}");
  }
  remove_all_vault_records(folder());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) left.push_back(entry.path().filename());
  // Directory iteration has no set order, so the names are sorted before they are compared with a
  // fixed list.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"account.json", "device.json", "notes.txt", "vault-V0123456789ABCDEF.json",
                                            "vault-v123.json"}));

  EXPECT_TRUE(remove_vault_record(folder(), kId).has_value()) << "a missing file is no failure";
  put("vault-v0123456789abcdef.json", "{}");
  // Deleting a file needs write permission on its folder, not on the file. Read and execute stay,
  // so the file can still be found and the failure comes from the removal.
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::geteuid() != 0) {  // root may delete anyway
    EXPECT_FALSE(remove_vault_record(folder(), kId).has_value()) << "a real failure is told";
  }
  // Write permission has to come back before the temporary directory is cleaned up.
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
  remove_all_vault_records(dir_.path() / "missing");  // an unlistable folder is no failure
}

TEST_F(SyncStore, TheDeviceKeepsItsIdAndTakesTheTrimmedName) {
  // The eight scripted bytes become the 16 hex digits after the d: 0x01, 0x23 and so on give
  // "0123...".
  random_.push({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef});
  const Device first = load_or_create_device(folder(), "  Lab  ", random_);
  EXPECT_EQ(first, (Device{"d0123456789abcdef", "Lab"}));
  EXPECT_EQ(file("device.json"), R"({"id":"d0123456789abcdef","name":"Lab"})");

  // Trimming covers the no-break space as well as tabs, so this name equals the stored one and the
  // device is unchanged.
  EXPECT_EQ(load_or_create_device(folder(), "\u00a0Lab\t", random_), first);
  // A name that is blank after trimming falls back to "This device". The file is rewritten with
  // it, but the id stays.
  const Device renamed = load_or_create_device(folder(), "   ", random_);
  EXPECT_EQ(renamed, (Device{"d0123456789abcdef", "This device"}));
  EXPECT_EQ(file("device.json"), R"({"id":"d0123456789abcdef","name":"This device"})");

  // An id that does not start with d is not kept. No bytes are scripted for the new one, so the
  // test checks its first letter and that the returned device matches the file.
  put("device.json", R"({"id":"x1111111111111111","name":"Lab"})");
  const Device replaced = load_or_create_device(folder(), "Lab", random_);
  EXPECT_TRUE(replaced.id.starts_with("d")) << replaced.id;
  EXPECT_NE(replaced.id, "x1111111111111111");
  EXPECT_EQ(parse_device(file("device.json")), replaced);

  // The repeated id key makes the whole file damaged, so neither d1 nor its name is taken over.
  put("device.json", "{\"id\":\"d1\",\"name\":\"Lab\",\"id\":\"d2\"}");
  EXPECT_NE(load_or_create_device(folder(), "Lab", random_).id, "d1") << "a damaged file gives a new device";
}

TEST_F(SyncStore, TheAccountRoundTrips) {
  EXPECT_EQ(read_account(folder()), std::nullopt);
  ASSERT_TRUE(save_account(folder(), Account{"a@example.com"}).has_value());
  EXPECT_EQ(file("account.json"), R"({"email":"a@example.com"})");
  EXPECT_EQ(read_account(folder()), (Account{"a@example.com"}));
  // An account without an email is still an account: it reads back as an Account holding nullopt,
  // while a missing or damaged file reads as no account at all.
  ASSERT_TRUE(save_account(folder(), Account{}).has_value());
  EXPECT_EQ(read_account(folder()), (Account{std::nullopt}));
  put("account.json", R"({"email":5})");
  EXPECT_EQ(read_account(folder()), std::nullopt);
  ASSERT_TRUE(remove_account(folder()).has_value());
  // The second removal finds no file and still succeeds, so callers may repeat it.
  ASSERT_TRUE(remove_account(folder()).has_value());
  EXPECT_FALSE(exists("account.json"));
}

}  // namespace
}  // namespace corvane::sync
