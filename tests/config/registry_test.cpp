/*
 * Exercises the vault registry from registration to a simulated restart, with all its files under
 * a temporary folder. Registering a folder approves it, opens it, puts it at the front of the
 * recent list and queues a save on the state's writer. The list file is therefore read only after
 * the writer has settled or the state is gone. Loading a second state from the same data folder
 * plays the part of a restart, which shows what is kept on disk and what lives only in memory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "config/app_state.hpp"
#include "config/vault_id.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // Only names the folder and doesn't create it, so a test can tell whether the registry did.
  std::filesystem::path data() const { return home.path() / "app.corvane.desktop"; }
  // Returns the canonical path, because the registry reports folders in that form and derives
  // their ids from it; a temporary folder behind a link would otherwise break the comparisons.
  std::filesystem::path make_vault(const std::string& name) {
    const auto folder = home.path() / "vaults" / name;
    std::filesystem::create_directories(folder);
    return std::filesystem::canonical(folder);
  }
  std::string id_of(const std::filesystem::path& folder) { return vault_id_for_path(folder.string()); }
  // What the list file holds once the writes queued on `state` are done.
  std::vector<RecentVault> on_disk(AppState& state) {
    // Without this wait the file could still be absent or hold an older list.
    state.recent_writer.settle();
    auto list = parse_recent_vaults(home.read("app.corvane.desktop/recent-vaults.json"));
    // ASSERT_TRUE can't be used here, since it returns without a value. An unreadable file marks
    // the test as failed and the caller goes on with an empty list.
    EXPECT_TRUE(list.has_value());
    return list.value_or(std::vector<RecentVault>{});
  }

  testing::TempDir home;
};

TEST_F(RegistryTest, ARegistrationApprovesListsOpensAndSaves) {
  auto state = load_vault_registry(data());
  const auto folder = make_vault("Notes");
  // The extra dot makes this spelling differ from the canonical one, so the id and path expected
  // below show that registration normalizes its input.
  auto opened = register_open_vault(*state, home.path() / "vaults" / "." / "Notes");
  ASSERT_TRUE(opened) << opened.error().message;
  const auto& [vault, root] = *opened;
  EXPECT_EQ(root, (VaultRoot{id_of(folder), "Notes", folder.string()}));
  EXPECT_EQ(to_json(root).dump(),
            "{\"rootId\":\"" + root.root_id + "\",\"name\":\"Notes\",\"displayPath\":\"" + folder.string() + "\"}");
  EXPECT_EQ(vault->root, folder);
  // This compares pointers: the lookup must give the very record that registration returned, not
  // an equal copy.
  EXPECT_EQ(lookup_open_vault(*state, root.root_id).value(), vault);
  EXPECT_EQ(resolve_approved_vault(*state, root.root_id).value(), folder.string());

  const auto saved = on_disk(*state);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].id, root.root_id);
  EXPECT_EQ(saved[0].path, folder.string());
  // The bound tells milliseconds from seconds: a present-day count in seconds is about a thousand
  // times too small to pass it.
  EXPECT_GT(saved[0].last_opened_ms, 1'600'000'000'000u);
  EXPECT_EQ(std::filesystem::status(data()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // A restart approves what the list holds, but opens nothing.
  state->recent_writer.settle();
  auto restarted = load_vault_registry(data());
  EXPECT_EQ(resolve_approved_vault(*restarted, root.root_id).value(), folder.string());
  // Approval is rebuilt from the saved list, but the open record lived only in the first state, so
  // the lookup fails until the vault is registered again.
  EXPECT_EQ(lookup_open_vault(*restarted, root.root_id).error(),
            VaultError(VaultErrorCode::permission, "This vault is not open"));
}

TEST_F(RegistryTest, RegisteringAgainMovesTheEntryToTheFrontAndKeepsTheOpenRecord) {
  auto state = load_vault_registry(data());
  const auto a = make_vault("A");
  const auto b = make_vault("B");
  auto first = register_open_vault(*state, a).value();
  auto watcher_writes = first.first->recent_writes;
  // B has to come in between: it pushes A to second place, so the next registration of A really
  // has to move an entry.
  register_open_vault(*state, b).value();
  auto again = register_open_vault(*state, a).value();
  EXPECT_EQ(again.first, first.first) << "the running record (watcher, own writes) carries on";
  EXPECT_EQ(again.first->recent_writes, watcher_writes);
  const auto listed = list_recent_vaults(*state);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].display_path, a.string());
  EXPECT_EQ(listed[1].display_path, b.string());
  EXPECT_EQ(on_disk(*state).size(), 2u);
}

TEST_F(RegistryTest, AListStillBeingWrittenWhenTheProgramEndsReachesTheDisk) {
  auto state = load_vault_registry(data());
  const auto folder = make_vault("Notes");
  const auto root = register_open_vault(*state, folder).value().second;
  // No settle() comes first on purpose: destroying the state must itself finish the queued write
  // before the next load reads the file.
  state.reset();
  auto restarted = load_vault_registry(data());
  EXPECT_EQ(resolve_approved_vault(*restarted, root.root_id).value(), folder.string());
}

TEST_F(RegistryTest, TheListKeepsTwentyFourAndTheDroppedVaultStaysApprovedForThisRun) {
  auto state = load_vault_registry(data());
  std::vector<std::filesystem::path> folders;
  // One registration more than the list holds. v0 is the oldest and drops out, which leaves v24 at
  // the front and v1 at the back.
  for (int i = 0; i < 25; ++i) {
    folders.push_back(make_vault("v" + std::to_string(i)));
    ASSERT_TRUE(register_open_vault(*state, folders.back()));
  }
  const auto listed = list_recent_vaults(*state);
  ASSERT_EQ(listed.size(), 24u);
  EXPECT_EQ(listed.front().display_path, folders[24].string());
  EXPECT_EQ(listed.back().display_path, folders[1].string());
  // Approval in a running state outlasts the list entry. After a reload only listed vaults are
  // approved, so v0 is refused there.
  EXPECT_TRUE(resolve_approved_vault(*state, id_of(folders[0])));
  state->recent_writer.settle();
  EXPECT_FALSE(resolve_approved_vault(*load_vault_registry(data()), id_of(folders[0])));
}

TEST_F(RegistryTest, LoadingKeepsTheNewestTwentyFourAndLeavesTheFileUntilTheNextChange) {
  std::vector<RecentVault> list;
  for (int i = 0; i < 30; ++i) {
    const auto folder = make_vault("v" + std::to_string(i));
    // Times fall from 100 for v0 to 71 for v29. The newest 24 are thus v0 to v23, with times 100
    // to 77, and v25 with 75 is cut.
    list.push_back({"stale-id", "v" + std::to_string(i), folder.string(), static_cast<std::uint64_t>(100 - i)});
  }
  home.write("app.corvane.desktop/recent-vaults.json", serialize_recent_vaults(list));
  auto state = load_vault_registry(data());
  const auto listed = list_recent_vaults(*state);
  ASSERT_EQ(listed.size(), 24u);
  EXPECT_EQ(listed[0].root_id, id_of(list[0].path)) << "ids are recomputed, stored ones ignored";
  EXPECT_TRUE(listed[0].exists);
  EXPECT_FALSE(resolve_approved_vault(*state, id_of(list[25].path)));
  // Loading trims the list in memory only, so all 30 entries are still in the file. The
  // registration below triggers the first save, which writes the trimmed list.
  EXPECT_EQ(on_disk(*state).size(), 30u);
  register_open_vault(*state, make_vault("new")).value();
  EXPECT_EQ(on_disk(*state).size(), 24u);
}

TEST_F(RegistryTest, AnEntryStoredUnderAStaleIdIsReplacedNotDuplicated) {
  const auto folder = make_vault("Notes");
  // The stored id doesn't belong to the folder. Were it kept on loading, registering the same
  // folder would not find this entry and the list would end up with two.
  home.write("app.corvane.desktop/recent-vaults.json",
             serialize_recent_vaults({{"stale-id", "Notes", folder.string(), 5}}));
  auto state = load_vault_registry(data());
  register_open_vault(*state, folder).value();
  const auto listed = list_recent_vaults(*state);
  ASSERT_EQ(listed.size(), 1u);
  // The stored time was 5, so a larger one shows that the entry was refreshed and not just kept.
  EXPECT_GT(listed[0].last_opened_ms, 5u);
  EXPECT_EQ(on_disk(*state).size(), 1u);
  EXPECT_EQ(on_disk(*state)[0].id, id_of(folder));
}

TEST_F(RegistryTest, AnUnreadableListLoadsEmptyAndIsLeftAlone) {
  // The fractional time alone makes the list unreadable; the rest of the entry is well formed.
  const std::string damaged = R"([{"id":"v","name":"n","path":"/p","lastOpenedMs":1.5}])";
  home.write("app.corvane.desktop/recent-vaults.json", damaged);
  auto state = load_vault_registry(data());
  EXPECT_TRUE(list_recent_vaults(*state).empty());
  // Read directly, because on_disk would report the damaged text as a failure. The bytes must
  // match, so loading may not replace the file with an empty list.
  EXPECT_EQ(home.read("app.corvane.desktop/recent-vaults.json"), damaged);
}

TEST_F(RegistryTest, ResolvingAcceptsApprovedIdsAndPathsOnly) {
  auto state = load_vault_registry(data());
  const auto folder = make_vault("Notes");
  const auto root = register_open_vault(*state, folder).value().second;
  const auto other = make_vault("Other");
  const VaultError refused(VaultErrorCode::permission,
                           "This folder has not been approved. Choose it with the folder picker first.");
  EXPECT_EQ(resolve_approved_vault(*state, folder.string() + "/../Notes").value(), folder.string());
  EXPECT_EQ(resolve_approved_vault(*state, other.string()).error(), refused);
  // A missing folder gets the same refusal as an unapproved one, so the answer doesn't reveal
  // which folders exist.
  EXPECT_EQ(resolve_approved_vault(*state, (home.path() / "missing").string()).error(), refused);
  EXPECT_EQ(resolve_approved_vault(*state, "").error(), refused);
  // The length 3 keeps the zero byte in the text. Cut off at that byte, the path would be the
  // approved folder.
  EXPECT_EQ(resolve_approved_vault(*state, folder.string() + std::string("\0/x", 3)).error(), refused);
  // Letter case matters on this platform: another spelling is another folder.
  auto upper = folder.parent_path() / "NOTES";
  // The folder has to exist, or the refusal would only show that it is missing and say nothing
  // about letter case.
  std::filesystem::create_directories(upper);
  EXPECT_EQ(resolve_approved_vault(*state, upper.string()).error(), refused);
  EXPECT_EQ(resolve_approved_vault(*state, "v0000000000000000").error(), refused);
  EXPECT_TRUE(resolve_approved_vault(*state, root.root_id));
}

TEST_F(RegistryTest, RemovingForgetsTheVaultButLeavesItOpen) {
  auto state = load_vault_registry(data());
  const auto folder = make_vault("Notes");
  const auto root = register_open_vault(*state, folder).value().second;
  remove_recent_vault(*state, root.root_id);
  // An id that isn't listed is ignored, so callers need not check first.
  remove_recent_vault(*state, "vnotlisted000000");
  EXPECT_TRUE(list_recent_vaults(*state).empty());
  EXPECT_TRUE(on_disk(*state).empty());
  // Open records are kept apart from approvals: removal withdraws the approval by id and by path,
  // yet work on the open vault can go on. Dropping off the end of a full list, by contrast, leaves
  // the approval in place.
  EXPECT_TRUE(lookup_open_vault(*state, root.root_id));
  EXPECT_FALSE(resolve_approved_vault(*state, root.root_id));
  EXPECT_FALSE(resolve_approved_vault(*state, folder.string()));
}

TEST_F(RegistryTest, ClosingDropsTheRecordOnceItsLastHolderLetsGo) {
  auto state = load_vault_registry(data());
  const auto root = register_open_vault(*state, make_vault("Notes")).value().second;
  auto held = lookup_open_vault(*state, root.root_id).value();
  // The weak pointer watches the record without keeping it alive. After closing, held and removed
  // are the two owners the test knows of; if the registry still kept one, the last check would
  // fail.
  std::weak_ptr<OpenVault> watch = held;
  auto removed = close_vault(*state, root.root_id);
  EXPECT_EQ(removed, held);
  EXPECT_EQ(close_vault(*state, root.root_id), nullptr) << "closing twice is no error";
  EXPECT_FALSE(lookup_open_vault(*state, root.root_id));
  removed.reset();
  EXPECT_FALSE(watch.expired()) << "a running command still holds it";
  held.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(list_recent_vaults(*state).size(), 1u) << "closing keeps the recent entry";
}

TEST_F(RegistryTest, ListingReportsFoldersThatAreGone) {
  auto state = load_vault_registry(data());
  const auto gone = make_vault("Gone");
  const auto replaced = make_vault("Replaced");
  const auto kept = make_vault("Kept");
  // The newest registration is listed first, so the indexes below run backwards: 0 is Kept, 1 is
  // Replaced and 2 is Gone.
  for (const auto& folder : {gone, replaced, kept}) register_open_vault(*state, folder).value();
  std::filesystem::remove(gone);
  std::filesystem::remove(replaced);
  // A file now has the folder's old name. The path exists, but exists must still be false, as it
  // asks for a folder.
  std::ofstream(replaced) << "now a file";
  const auto listed = list_recent_vaults(*state);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(listed[0].exists);
  EXPECT_FALSE(listed[1].exists);
  EXPECT_FALSE(listed[2].exists);
  EXPECT_EQ(to_json(listed[0]).dump(),
            "{\"rootId\":\"" + id_of(kept) + "\",\"name\":\"Kept\",\"displayPath\":\"" + kept.string() +
                "\",\"lastOpenedMs\":" + std::to_string(listed[0].last_opened_ms) + ",\"exists\":true}");
}

TEST_F(RegistryTest, RegistrationFailsOnlyForAFolderThatIsNotOne) {
  auto state = load_vault_registry(data());
  home.write("file.md", "x");
  auto refused = register_open_vault(*state, home.path() / "file.md");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, VaultErrorCode::not_a_dir);
  EXPECT_FALSE(register_open_vault(*state, home.path() / "missing"));
  EXPECT_TRUE(list_recent_vaults(*state).empty());
  // Neither loading nor a refused registration may create the data folder; it appears with the
  // first save.
  EXPECT_FALSE(std::filesystem::exists(data()));
}

TEST_F(RegistryTest, AFailedSaveIsReportedAndTheRegistrationStillSucceeds) {
  // A regular file occupies the data folder's path, so no list can be saved beneath it, whatever
  // rights the test runs with.
  home.write("blocked", "a file where the data folder should be");
  auto state = load_vault_registry(home.path() / "blocked");
  ::testing::internal::CaptureStderr();
  // Each save is waited for: a newer list would take the place of one not yet written.
  auto first = register_open_vault(*state, make_vault("A"));
  state->recent_writer.settle();
  auto second = register_open_vault(*state, make_vault("B"));
  state->recent_writer.settle();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(first && second);
  EXPECT_EQ(list_recent_vaults(*state).size(), 2u);
  std::size_t lines = 0;
  // Counts the reports: each hit moves the search on by one character, so the next search finds
  // the following report. Two failed saves must give two.
  for (std::size_t at = 0;
       (at = errors.find("[corvane] could not save the recent vaults list: ", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << errors;
  EXPECT_NE(errors.find("(recent-vaults.json)"), std::string::npos) << errors;
}

TEST_F(RegistryTest, ConcurrentChangesLeaveTheNewestListOnDisk) {
  auto state = load_vault_registry(data());
  std::vector<std::filesystem::path> folders;
  for (int i = 0; i < 16; ++i) folders.push_back(make_vault("c" + std::to_string(i)));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        // Neighbouring threads overlap on purpose: thread 0 registers folders 0 to 9 and thread 1
        // folders 2 to 11, while thread 7 starts at 14 and wraps round to 7. The same folder is
        // thus registered from several threads.
        register_open_vault(*state, folders[(t * 2 + round) % folders.size()]).value();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<RecentVault> in_memory;
  {
    // The block releases the lock before on_disk waits for the writer. The copy can't go stale,
    // since all registering threads have been joined.
    std::lock_guard lock(state->registry.mutex);
    in_memory = state->registry.recent;
  }
  // An older list written after a newer one would show up here as a difference.
  EXPECT_EQ(on_disk(*state), in_memory);
}

}  // namespace
}  // namespace corvane
