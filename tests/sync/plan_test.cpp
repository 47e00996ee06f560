/*
 * Checks the decisions a sync run makes before it touches files or the cloud. The planning tests
 * build local, base and remote tables by hand and compare the actions returned for each path. The
 * naming tests then turn a device name and a time into a conflict copy's file name. The trash test
 * works on a real temporary vault, with scripted random bytes so that entry ids are predictable.
 * Each test builds its own inputs, so they can run in any order.
 */
#include "sync/plan.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"
#include "sync/conflict_names.hpp"
#include "sync/vault_trash.hpp"
#include "vault/file_ops.hpp"

namespace corvane::sync {
namespace {

using Kind = PlanAction::Kind;

// Repeats one character to the length of a SHA-256 hex digest, so equal letters in a table row
// mean equal content.
std::string digest(char c) { return std::string(64, c); }

TEST(PlanSync, DecidesEveryRowOfTheTable) {
  // Each row: local, base, remote digest (0: absent; 'd': a tombstone in the
  // cloud), and the expected action (none when no action).
  struct Row {
    char l, b, r;
    std::optional<Kind> kind;
    // Stays empty when a settle leaves no content on either side, as when local is absent and
    // remote is absent or a tombstone.
    std::optional<std::string> settle;  // the digest a settle records
  };
  const Row rows[] = {
      {'a', 'a', 'a', std::nullopt, std::nullopt},      {'a', 'b', 'a', Kind::settle, digest('a')},
      {'a', 0, 'a', Kind::settle, digest('a')},         {0, 'a', 0, Kind::settle, std::nullopt},
      {0, 'a', 'd', Kind::settle, std::nullopt},        {0, 0, 'a', Kind::download, std::nullopt},
      {0, 'a', 'a', Kind::remove_remote, std::nullopt}, {0, 'a', 'b', Kind::download, std::nullopt},
      {'a', 0, 0, Kind::upload, std::nullopt},          {'a', 0, 'b', Kind::conflict, std::nullopt},
      {'a', 'a', 0, Kind::remove_local, std::nullopt},  {'a', 'a', 'd', Kind::remove_local, std::nullopt},
      {'a', 'b', 0, Kind::upload, std::nullopt},        {'b', 'a', 'a', Kind::upload, std::nullopt},
      {'a', 'a', 'b', Kind::download, std::nullopt},    {'a', 'b', 'c', Kind::conflict, std::nullopt},
  };
  for (const Row& row : rows) {
    LocalTable local;
    BaseTable base;
    RemoteTable remote;
    if (row.l) local["x.md"] = LocalRow{digest(row.l), 10, 20};
    if (row.b) base["x.md"] = digest(row.b);
    // The tombstone letter has to be tested first. The next branch accepts any nonzero letter and
    // would build a live entry with a digest of 64 'd's.
    if (row.r == 'd') {
      remote["x.md"] = new_tombstone(1, "d1");
    } else if (row.r) {
      remote["x.md"] = new_remote_entry(digest(row.r), 1, "blob", 1, "d1");
    }
    const auto actions = plan_sync(local, base, remote);
    // Names the failing row, since all rows share one loop. An absent side prints as a dash, so
    // {0, 'a', 'd'} gives "L=- B=a R=d".
    const std::string label =
        std::string("L=") + (row.l ? row.l : '-') + " B=" + (row.b ? row.b : '-') + " R=" + (row.r ? row.r : '-');
    if (!row.kind) {
      EXPECT_TRUE(actions.empty()) << label;
      continue;
    }
    // Must stop the test on a wrong count, because the next line indexes the first action.
    ASSERT_EQ(actions.size(), 1u) << label;
    const PlanAction& action = actions[0];
    EXPECT_EQ(action.kind, *row.kind) << label;
    EXPECT_EQ(action.path, "x.md");
    if (action.kind == Kind::settle) {
      EXPECT_EQ(action.digest, row.settle) << label;
    }
    if (action.kind == Kind::download || action.kind == Kind::conflict) {
      EXPECT_EQ(action.remote, remote.at("x.md")) << label;
    }
    // A download over a local file carries the scanned row for its write expectation.
    if (action.kind == Kind::download || action.kind == Kind::remove_local) {
      // Both outcomes occur for downloads: {'a', 'a', 'b'} replaces a local file and carries its
      // row, while {0, 'a', 'b'} has no local file and carries none.
      EXPECT_EQ(action.local.has_value(), row.l != 0) << label;
    }
  }
}

TEST(PlanSync, ListsActionsInByteOrderOfPath) {
  // The four paths are spread over three tables, so the order can't come from walking one table
  // after another. 'B' is 0x42 and 'a' is 0x61, which puts "B.md" first.
  LocalTable local{{"b.md", {digest('a'), 1, 1}}, {"B.md", {digest('a'), 1, 1}}};
  RemoteTable remote{{"a.md", new_remote_entry(digest('c'), 1, "x", 1, "d")}};
  BaseTable base{{"c.md", digest('e')}};
  std::vector<std::string> paths;
  for (const auto& action : plan_sync(local, base, remote)) paths.push_back(action.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"B.md", "a.md", "b.md", "c.md"}));
}

TEST(ConflictNames, BuildCopyNames) {
  const std::string date = format_date_label(2024, 3, 5, 9, 7);
  EXPECT_EQ(date, "2024-03-05 09.07");
  // Each name tests a different cleaning rule: dropped punctuation, nothing usable left, excess
  // length, trimmed edges around an invisible mark, and direction override characters.
  const std::map<std::string, std::string> devices{{"d1", "Lab PC #2"},
                                                   {"d2", "#!?..."},
                                                   {"d3", std::string(60, 'x')},
                                                   {"d4", " .Büro\u200e 1. "},
                                                   {"d5", "\u202eevil\u202c"}};
  const std::string label = device_label(devices, "d1");
  EXPECT_EQ(label, "Lab PC 2");
  EXPECT_EQ(conflict_copy_path("notes/plan.md", label, date, 1),
            "notes/plan (conflict, Lab PC 2, 2024-03-05 09.07).md");
  // Copy number 1 adds no number. From 2 on, the number follows the closing parenthesis and
  // precedes the extension.
  EXPECT_EQ(conflict_copy_path("notes/plan.md", label, date, 2),
            "notes/plan (conflict, Lab PC 2, 2024-03-05 09.07) 2.md");
  // A leading dot doesn't start an extension, so the label goes at the end. In "archive.tar.gz"
  // below only the last dot splits the name.
  EXPECT_EQ(conflict_copy_path(".env", label, date, 1), ".env (conflict, Lab PC 2, 2024-03-05 09.07)");
  EXPECT_EQ(conflict_copy_path("a/archive.tar.gz", label, date, 3),
            "a/archive.tar (conflict, Lab PC 2, 2024-03-05 09.07) 3.gz");
  EXPECT_EQ(conflict_copy_path("README", "x", date, 1), "README (conflict, x, 2024-03-05 09.07)");
  EXPECT_EQ(device_label(devices, "d2"), "another device");
  EXPECT_EQ(device_label(devices, "unknown"), "another device");
  EXPECT_EQ(device_label(devices, "d3"), std::string(40, 'x'));
  EXPECT_EQ(device_label(devices, "d4"), "Büro 1");
  EXPECT_EQ(device_label(devices, "d5"), "evil");
}

TEST(VaultTrash, IdsAndEntries) {
  EXPECT_EQ(to_base36(0, 5), "00000");
  EXPECT_EQ(to_base36(35, 1), "z");
  // The width is a minimum: 36 to the fifth power needs six digits and none are cut off.
  EXPECT_EQ(to_base36(36 * 36 * 36 * 36 * 36ull, 5), "100000");
  // The random part is reduced to five base-36 digits: 60,466,177 modulo 60,466,176 is 1, giving
  // "00001". The time part is padded to nine digits.
  const std::string id = trash_entry_id(1'700'000'000'000, 60'466'176 + 1);
  EXPECT_EQ(id, "0loyw3v28-00001");

  testing::TempDir dir;
  std::filesystem::create_directories(dir / "vault");
  const auto root = canonical_vault_dir(dir / "vault").value();
  testing::ScriptedRandom random;
  // The eight bytes are read lowest byte first as the number 1, which becomes the suffix "00001".
  random.push({1, 0, 0, 0, 0, 0, 0, 0});
  auto entry = trash_local_file(root, 1'700'000'000'000, "notes/a.md", 12, random);
  ASSERT_TRUE(entry) << entry.error().message;
  EXPECT_EQ(*entry, ".corvane/trash/0loyw3v28-00001");
  // The test never creates notes/a.md, so the size of 12 comes from the argument and not from a
  // file on disk.
  EXPECT_EQ(dir.read("vault/.corvane/trash/0loyw3v28-00001/entry.json"),
            "{\n  \"id\": \"0loyw3v28-00001\",\n  \"kind\": \"file\",\n  \"originalPath\": \"notes/a.md\",\n"
            "  \"size\": 12,\n  \"trashedAt\": 1700000000000\n}");

  // Eight ids in a row that are taken: the entry cannot be made.
  for (int i = 0; i < 8; ++i) random.push({1, 0, 0, 0, 0, 0, 0, 0});
  // The time is the same as for the first entry, so the repeated random bytes rebuild exactly its
  // id.
  auto refused = trash_local_file(root, 1'700'000'000'000, "notes/b.md", 1, random);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, VaultErrorCode::exists);
  EXPECT_EQ(refused.error().message, "Could not allocate a trash entry");
  EXPECT_EQ(refused.error().path, "notes/b.md");
}

}  // namespace
}  // namespace corvane::sync
