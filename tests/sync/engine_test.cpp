/*
 * Runs whole sync passes between simulated devices and an in-memory cloud, then compares the vault
 * files, the base each device remembers, and the cloud's manifest and blobs. A test edits files on
 * one device, syncs it, and often syncs a second device to see the change arrive, so the order of
 * the sync calls decides who sees what. Races and failures come from switches on the store:
 * before_call runs test code ahead of a call, fail_call breaks one call, and send_etags withholds
 * version tags. The call log is cleared before a run whose own calls are to be judged.
 */
#include "sync/engine.hpp"

#include <set>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sync/cloud_files.hpp"
#include "sync/content_ids.hpp"
#include "sync/manifest.hpp"
#include "sync/memory_remote_store.hpp"
#include "sync/sync_device.hpp"

namespace corvane::sync {
namespace {

using testing::kSyncNow;
using testing::kSyncVaultId;
using testing::MemoryRemoteStore;
using testing::SyncDevice;

// 24 * 60 * 60 * 1000. The 64-bit type matters for products such as 90 * kDayMs = 7,776,000,000,
// which don't fit in 32 bits.
constexpr std::uint64_t kDayMs = 86'400'000;

// GoogleTest builds a new fixture for each test, so the cloud starts empty and both devices start
// without a base.
class SyncRunTest : public ::testing::Test {
 protected:
  // The manifest the cloud holds now (the oldest when there are several).
  Manifest cloud_manifest() const {
    const auto ids = cloud.ids_of("manifest");
    EXPECT_FALSE(ids.empty());
    auto checked = check_manifest(cloud.files.at(ids.front()).bytes, kSyncVaultId);
    // The error text is read only when the check fails, because the streamed part isn't evaluated
    // for a passing expectation.
    EXPECT_TRUE(checked) << checked.error();
    return checked.value_or(Manifest{});
  }

  // Live cloud content by path, read through the blobs.
  std::map<std::string, std::string> cloud_contents() const {
    std::map<std::string, std::string> contents;
    // The loop binds to a member of the returned temporary, which keeps the whole Manifest alive
    // until the loop ends.
    for (const auto& [path, entry] : cloud_manifest().files) {
      // Tombstones are left out before the blob id is dereferenced. A live entry naming a blob the
      // cloud lacks makes at() throw, so a dangling reference fails the test.
      if (entry.has_content()) contents[path] = cloud.files.at(*entry.blob).bytes;
    }
    return contents;
  }

  static std::string phase_of(const SyncDevice::Progress& p) { return std::get<0>(p); }

  MemoryRemoteStore cloud;
  // The "#" is deliberate input: conflict copies made from this device's versions carry the label
  // "Lab PC 2".
  SyncDevice laptop{"d1111111111111111", "Lab PC #2"};
  SyncDevice desk{"d2222222222222222", "Desk"};
};

// Blobs are shared by content and the size limit is inclusive: y.bin at exactly kSyncSizeLimit is
// uploaded, x.bin one byte above is only reported as too large.
TEST_F(SyncRunTest, FirstRunUploadsEveryFileOnceAndCreatesTheManifest) {
  laptop.write("a.md", "same");
  laptop.write("notes/b.md", "same");
  laptop.write_sparse("x.bin", kSyncSizeLimit + 1);
  laptop.write_sparse("y.bin", kSyncSizeLimit);
  ASSERT_TRUE(laptop.sync(cloud));

  const Manifest manifest = cloud_manifest();
  EXPECT_EQ(manifest.generation, 1u);
  EXPECT_EQ(manifest.devices, (std::map<std::string, std::string>{{"d1111111111111111", "Lab PC #2"}}));
  EXPECT_EQ(cloud.ids_of("manifest").size(), 1u);
  // Three files need two blobs: one for the text "same", used by both notes, and one for y.bin.
  EXPECT_EQ(cloud.ids_of("blob").size(), 2u);
  ASSERT_TRUE(manifest.files.contains("a.md") && manifest.files.contains("notes/b.md"));
  EXPECT_EQ(manifest.files.at("a.md").blob, manifest.files.at("notes/b.md").blob);
  EXPECT_EQ(manifest.files.at("y.bin").size, kSyncSizeLimit);
  EXPECT_FALSE(manifest.files.contains("x.bin"));
  EXPECT_EQ(laptop.outcome.too_large, std::vector<std::string>{"x.bin"});
  EXPECT_EQ(laptop.state.base.size(), 3u);

  ASSERT_FALSE(laptop.progress.empty());
  EXPECT_EQ(laptop.progress.front(), SyncDevice::Progress("checking", 0, 0));
  EXPECT_EQ(laptop.progress.back(), SyncDevice::Progress("done", 3, 3));
  // The total counts paths, not blobs, so it is 3 although two of the files share their content.
  EXPECT_EQ(laptop.progress[1], SyncDevice::Progress("uploading", 0, 3));
}

// A device with no base meets a cloud that already holds its files. Equal content is adopted into
// the base without a transfer, which is no conflict even though both sides look new.
TEST_F(SyncRunTest, JoinOverIdenticalFilesWritesNothingAndSettles) {
  laptop.write("a.md", "one");
  laptop.write("b.md", "two");
  ASSERT_TRUE(laptop.sync(cloud));
  desk.write("a.md", "one");
  desk.write("b.md", "two");
  // Drops the laptop's uploads from the log, so wrote() below speaks for the desk's run alone.
  cloud.calls.clear();

  ASSERT_TRUE(desk.sync(cloud));
  EXPECT_FALSE(cloud.wrote());
  EXPECT_EQ(desk.progress.back(), SyncDevice::Progress("done", 2, 2));
  // Bases compare equal across devices, so nothing particular to one device may be stored in them.
  EXPECT_EQ(desk.state.base, laptop.state.base);

  ASSERT_TRUE(desk.sync(cloud));
  // With the base in place there is nothing left to settle, and the exact list shows that progress
  // holds the latest run only.
  EXPECT_EQ(desk.progress, (std::vector<SyncDevice::Progress>{{"checking", 0, 0}, {"done", 0, 0}}));
}

TEST_F(SyncRunTest, ChangesTravelBothWaysAndDeletionsGoToTheTrash) {
  laptop.write("keep.md", "k");
  laptop.write("edit.md", "v1");
  laptop.write("drop.md", "bye");
  ASSERT_TRUE(laptop.sync(cloud));
  ASSERT_TRUE(desk.sync(cloud));
  EXPECT_EQ(desk.read("edit.md"), "v1");

  laptop.write("edit.md", "v2 longer");
  laptop.touch("edit.md", 5);
  laptop.remove("drop.md");
  ASSERT_TRUE(laptop.sync(cloud, kSyncNow + 1000));
  desk.write("new.md", "from desk");
  // This one run works in both directions: it uploads new.md, downloads the edit and applies the
  // deletion.
  ASSERT_TRUE(desk.sync(cloud, kSyncNow + 2000));
  // The laptop has to run again because new.md reached the cloud only in the desk's run; without
  // it the bases compared below would differ.
  ASSERT_TRUE(laptop.sync(cloud, kSyncNow + 3000));

  EXPECT_EQ(desk.read("edit.md"), "v2 longer");
  EXPECT_FALSE(desk.exists("drop.md"));
  EXPECT_EQ(desk.trashed(), std::vector<std::string>{"bye"});
  EXPECT_EQ(laptop.read("new.md"), "from desk");
  // A deletion stays in the manifest as a tombstone rather than as a missing entry, and
  // cloud_contents() leaves it out.
  EXPECT_TRUE(cloud_manifest().files.at("drop.md").deleted);
  EXPECT_EQ(cloud_contents(),
            (std::map<std::string, std::string>{{"edit.md", "v2 longer"}, {"keep.md", "k"}, {"new.md", "from desk"}}));
  EXPECT_EQ(desk.state.base, laptop.state.base);
}

TEST_F(SyncRunTest, AManifestChangedBeforeEachWriteMakesTheRunBusy) {
  laptop.write("a.md", "a");
  ASSERT_TRUE(laptop.sync(cloud));
  laptop.write("b.md", "b");
  cloud.before_call = [&](const std::string& call) {
    // "update " has seven characters, so substr(7) is the file id. Putting back the same bytes
    // still counts as a change, because the write depends on the version and not on the content.
    // The hook runs before every update, so a repeated try loses as well.
    if (call.starts_with("update ")) cloud.replace(call.substr(7), cloud.files.at(call.substr(7)).bytes);
  };
  auto result = laptop.sync(cloud);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), EngineError::busy());
  // The base may advance only once the manifest write has succeeded; otherwise b.md would count as
  // synced while no manifest lists it.
  EXPECT_FALSE(laptop.state.base.contains("b.md"));
  EXPECT_NE(laptop.progress.back(), SyncDevice::Progress("done", 1, 1));

  // The next attempt finds the uploaded blob by its digest and uploads nothing.
  cloud.before_call = nullptr;
  // Without this the count would include the creates of the two earlier runs.
  cloud.calls.clear();
  ASSERT_TRUE(laptop.sync(cloud));
  EXPECT_EQ(cloud.count_calls("create"), 0u);
  EXPECT_EQ(cloud_contents().at("b.md"), "b");
}

// The desk plans to download v2, and its own file changes just before the blob arrives. The
// download must not overwrite that edit, yet the run as a whole still succeeds.
TEST_F(SyncRunTest, ALocalEditBeforeItsDownloadSurvives) {
  laptop.write("x.md", "v1");
  ASSERT_TRUE(laptop.sync(cloud));
  ASSERT_TRUE(desk.sync(cloud));
  laptop.write("x.md", "v2 from laptop");
  laptop.touch("x.md", 5);
  ASSERT_TRUE(laptop.sync(cloud));

  const std::string blob = *cloud_manifest().files.at("x.md").blob;
  cloud.before_call = [&](const std::string& call) {
    // The blob id pins the edit to the moment between planning and writing; an edit made before
    // sync() would be seen by the scan instead.
    if (call == "get " + blob) {
      desk.write("x.md", "edited on desk meanwhile");
      desk.touch("x.md", 7);
    }
  };
  const auto base_before = desk.state.base;
  ASSERT_TRUE(desk.sync(cloud));
  EXPECT_EQ(desk.read("x.md"), "edited on desk meanwhile");
  // The base must stay at v1. If it moved to v2, the next run would see only a local change and
  // upload it over the laptop's version without keeping a copy.
  EXPECT_EQ(desk.state.base, base_before);

  // Planned again: both sides changed, so the cloud version becomes a copy.
  cloud.before_call = nullptr;
  ASSERT_TRUE(desk.sync(cloud));
  EXPECT_EQ(desk.read("x.md"), "edited on desk meanwhile");
  // The copy is labelled with the device that wrote the cloud version, not the one that makes the
  // copy, and the label goes in front of the extension.
  EXPECT_EQ(desk.read("x (conflict, Lab PC 2, 2024-03-05 09.07).md"), "v2 from laptop");
  EXPECT_EQ(desk.outcome.conflicts, std::vector<std::string>{"x (conflict, Lab PC 2, 2024-03-05 09.07).md"});
  // The local version keeps the original path and becomes the cloud's content there.
  EXPECT_EQ(cloud_contents().at("x.md"), "edited on desk meanwhile");
}

TEST_F(SyncRunTest, TombstonesAreDroppedAtNinetyDays) {
  // Tries both sides of the limit: at 7,775,999,999 ms the tombstone is still listed, at
  // 7,776,000,000 ms it is gone.
  for (const std::uint64_t age : {90 * kDayMs - 1, 90 * kDayMs}) {
    MemoryRemoteStore fresh;
    SyncDevice device("d3333333333333333", "Third");
    device.write("gone.md", "g");
    ASSERT_TRUE(device.sync(fresh));
    device.remove("gone.md");
    ASSERT_TRUE(device.sync(fresh, kSyncNow));
    // Gives the last run something to write. A run without changes leaves the manifest alone, and
    // the old tombstone would stay in it whatever its age.
    device.write("later.md", "l");
    ASSERT_TRUE(device.sync(fresh, kSyncNow + age));
    // Read by hand because cloud_manifest() looks at the fixture's store, not at the one made for
    // this round.
    auto manifest = check_manifest(fresh.files.at(fresh.ids_of("manifest").front()).bytes, kSyncVaultId);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->files.contains("gone.md"), age < 90 * kDayMs) << age;
  }
}

TEST_F(SyncRunTest, TheOldestOfTwoManifestsIsReadAndWritten) {
  laptop.write("a.md", "a");
  ASSERT_TRUE(laptop.sync(cloud));
  const std::string first = cloud.ids_of("manifest").front();
  // The added space keeps the JSON valid but makes the bytes differ from the first manifest, so a
  // write to the wrong one shows.
  const DriveFile second = cloud.add(manifest_file_name(kSyncVaultId), manifest_file_properties(kSyncVaultId),
                                     cloud.files.at(first).bytes + " ");
  const std::string second_bytes = cloud.files.at(second.id).bytes;

  laptop.write("b.md", "b");
  ASSERT_TRUE(laptop.sync(cloud));
  EXPECT_EQ(cloud.files.at(second.id).bytes, second_bytes);
  EXPECT_EQ(cloud.files.at(second.id).version, 1u);
  // The log isn't cleared, yet one is the right count: the first run creates the manifest and only
  // the second updates it.
  EXPECT_EQ(cloud.count_calls("update " + first), 1u);
  EXPECT_TRUE(cloud_manifest().files.contains("b.md"));
}

// The stored bytes no longer match the digest in the manifest. Such a blob costs the run that one
// file, not its success.
TEST_F(SyncRunTest, ADamagedBlobIsSkippedWithoutALocalWrite) {
  laptop.write("a.md", "real content");
  ASSERT_TRUE(laptop.sync(cloud));
  cloud.replace(*cloud_manifest().files.at("a.md").blob, "tampered");
  ASSERT_TRUE(desk.sync(cloud));
  EXPECT_FALSE(desk.exists("a.md"));
  // Leaving a.md out of the base keeps it an open download; recording it would make the missing
  // local file look like a deletion.
  EXPECT_TRUE(desk.state.base.empty());
}

TEST_F(SyncRunTest, OrphanBlobsOlderThanADayGoAfterAConfirmedWrite) {
  laptop.write("a.md", "a");
  ASSERT_TRUE(laptop.sync(cloud));
  // Makes a blob named and tagged by the digest of its own text, with a chosen creation time,
  // which no manifest entry refers to.
  auto orphan = [&](std::uint64_t created, const std::string& digest_seed) {
    cloud.next_created_ms = created;
    const std::string digest = sha256_hex(digest_seed);
    return cloud
        .add("corvane-" + kSyncVaultId + ".blob." + digest,
             {{"corvane", "blob"}, {"vault", kSyncVaultId}, {"sha256", digest}}, digest_seed)
        .id;
  };
  const std::uint64_t now = kSyncNow + 10 * kDayMs;
  const std::string old_one = orphan(now - kDayMs - 1, "old");
  // 86,400,000 / 24 * 23 = 82,800,000 ms, or 23 hours. A blob this young could belong to a device
  // that has uploaded it but not yet written its manifest, so it has to stay.
  const std::string young_one = orphan(now - kDayMs / 24 * 23, "young");

  ASSERT_TRUE(laptop.sync(cloud, now));  // nothing to write: nothing purged
  EXPECT_TRUE(cloud.files.contains(old_one));
  // A new file forces a manifest write, after which the purge may run. The blob of a.md survives
  // because the manifest still refers to it.
  laptop.write("b.md", "b");
  ASSERT_TRUE(laptop.sync(cloud, now));
  EXPECT_FALSE(cloud.files.contains(old_one));
  EXPECT_TRUE(cloud.files.contains(young_one));
  EXPECT_EQ(cloud_contents(), (std::map<std::string, std::string>{{"a.md", "a"}, {"b.md", "b"}}));
}

// A base means this device has synced before, so a cloud without a manifest is not a first run.
// Reading it as an empty cloud could delete the local files or quietly start over; the run stops
// with an error instead.
TEST_F(SyncRunTest, AMissingManifestWithABaseStopsTheRun) {
  laptop.write("a.md", "a");
  laptop.write("b.md", "b");
  ASSERT_TRUE(laptop.sync(cloud));
  laptop.remove("a.md");
  laptop.write(".corvane/trash/x/data/old.md", "old");
  for (const auto& id : cloud.ids_of("manifest")) cloud.files.erase(id);
  // Taken after the local deletion and with a file in the trash, so the comparison also shows that
  // neither was touched.
  const auto files_before = laptop.files();
  const auto state_before = laptop.state;
  cloud.calls.clear();

  auto result = laptop.sync(cloud);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), EngineError::message(std::string(kCloudCopyGoneText)));
  EXPECT_EQ(laptop.files(), files_before);
  EXPECT_EQ(laptop.state, state_before);
  EXPECT_FALSE(cloud.wrote());
}

// The tag is what makes an update conditional on the version that was read. Without one, a write
// could erase another device's changes, so the run ends before it writes anything.
TEST_F(SyncRunTest, AManifestWithoutItsTagIsNeverReplaced) {
  laptop.write("a.md", "a");
  ASSERT_TRUE(laptop.sync(cloud));
  laptop.write("b.md", "b");
  cloud.send_etags = false;
  cloud.calls.clear();
  auto result = laptop.sync(cloud);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), EngineError::message(std::string(kManifestWithoutTagText)));
  EXPECT_FALSE(cloud.wrote());
}

TEST_F(SyncRunTest, ACaseOnlyRenameSettlesOnBothDevices) {
  laptop.write("Notes/A.md", "content");
  ASSERT_TRUE(laptop.sync(cloud));
  ASSERT_TRUE(desk.sync(cloud));

  std::filesystem::create_directories(laptop.root() / "notes");
  // Needs a file system that tells "Notes" and "notes" apart. The old folder can be removed
  // afterwards because the rename has left it empty.
  std::filesystem::rename(laptop.root() / "Notes/A.md", laptop.root() / "notes/a.md");
  std::filesystem::remove(laptop.root() / "Notes");
  ASSERT_TRUE(laptop.sync(cloud, kSyncNow + 1000));
  const Manifest manifest = cloud_manifest();
  EXPECT_TRUE(manifest.files.at("Notes/A.md").deleted);
  EXPECT_TRUE(manifest.files.at("notes/a.md").has_content());
  // The tombstone for the old name and the entry for the new one go out in a single manifest
  // write, so other devices can't see one without the other.
  EXPECT_EQ(manifest.generation, 2u);

  ASSERT_TRUE(desk.sync(cloud, kSyncNow + 2000));
  EXPECT_FALSE(desk.exists("Notes/A.md"));
  EXPECT_EQ(desk.read("notes/a.md"), "content");
  // To the desk the rename is a deletion plus a new file, so the old name's content passes through
  // its trash.
  EXPECT_EQ(desk.trashed(), std::vector<std::string>{"content"});
  EXPECT_EQ(desk.state.base, laptop.state.base);
  EXPECT_EQ(desk.state.base.count("notes/a.md"), 1u);
}

// On a device whose file system ignores case the two names would be one file. Notes/A.md comes
// first both in byte order and in the order written; the other stays local and out of the base,
// and the run still succeeds.
TEST_F(SyncRunTest, OfTwoLiveNamesDifferingInCaseOnlyTheFirstTakesPart) {
  laptop.write("Notes/A.md", "upper");
  laptop.write("notes/a.md", "lower");
  ASSERT_TRUE(laptop.sync(cloud));
  EXPECT_EQ(cloud_contents(), (std::map<std::string, std::string>{{"Notes/A.md", "upper"}}));
  EXPECT_FALSE(laptop.state.base.contains("notes/a.md"));
}

TEST_F(SyncRunTest, AConflictKeepsBothVersions) {
  laptop.write("notes/plan.md", "v1");
  ASSERT_TRUE(laptop.sync(cloud));
  ASSERT_TRUE(desk.sync(cloud));
  laptop.write("notes/plan.md", "laptop version");
  laptop.touch("notes/plan.md", 5);
  ASSERT_TRUE(laptop.sync(cloud));
  desk.write("notes/plan.md", "desk version");
  desk.touch("notes/plan.md", 5);
  // Occupies the name the conflict copy would get, so the copy must move on to the name ending in
  // " 2" rather than overwrite this file.
  desk.write("notes/plan (conflict, Lab PC 2, 2024-03-05 09.07).md", "an older copy");
  desk.touch("notes/plan (conflict, Lab PC 2, 2024-03-05 09.07).md", -5);
  ASSERT_TRUE(desk.sync(cloud));

  const std::string copy = "notes/plan (conflict, Lab PC 2, 2024-03-05 09.07) 2.md";
  EXPECT_EQ(desk.read(copy), "laptop version");
  EXPECT_EQ(desk.read("notes/plan.md"), "desk version");
  EXPECT_EQ(desk.outcome.conflicts, std::vector<std::string>{copy});
  // Conflict copies travel like ordinary files. The laptop gets the desk's text at the original
  // path and finds its own again under the copy's name.
  ASSERT_TRUE(laptop.sync(cloud));
  EXPECT_EQ(laptop.read("notes/plan.md"), "desk version");
  EXPECT_EQ(laptop.read(copy), "laptop version");
  EXPECT_EQ(laptop.read("notes/plan (conflict, Lab PC 2, 2024-03-05 09.07).md"), "an older copy");
}

// The plain name and the suffixes 2 to 20 make twenty taken names. With no free name left, neither
// version may be overwritten, so the conflict stays open and the base unchanged.
TEST_F(SyncRunTest, AConflictWithEveryCopyNameTakenIsSkipped) {
  laptop.write("p.md", "v1");
  ASSERT_TRUE(laptop.sync(cloud));
  ASSERT_TRUE(desk.sync(cloud));
  laptop.write("p.md", "laptop");
  laptop.touch("p.md", 5);
  ASSERT_TRUE(laptop.sync(cloud));
  desk.write("p.md", "desk");
  desk.touch("p.md", 5);
  desk.write("p (conflict, Lab PC 2, 2024-03-05 09.07).md", "taken");
  for (int n = 2; n <= 20; ++n)
    desk.write("p (conflict, Lab PC 2, 2024-03-05 09.07) " + std::to_string(n) + ".md", "taken");
  // "taken" has 5 bytes and is over the limit, while "desk" has 4 and is just within it. Otherwise
  // the twenty files would be uploaded and wrote() would be true.
  desk.size_limit = 4;  // the taken names take no part in the run
  const auto base_before = desk.state.base;
  cloud.calls.clear();
  ASSERT_TRUE(desk.sync(cloud));
  EXPECT_EQ(desk.state.base, base_before);
  EXPECT_FALSE(cloud.wrote());
  EXPECT_EQ(desk.read("p.md"), "desk");
  EXPECT_EQ(cloud_contents().at("p.md"), "laptop");
}

// The desk has no base, so differing content at the same path is a conflict. In .corvane no copy
// is placed beside the file: the local version wins and goes to the cloud, and the cloud's version
// is kept in the desk's trash.
TEST_F(SyncRunTest, AConflictInTheReservedFolderTrashesTheCloudVersion) {
  laptop.write(".corvane/config.json", "{\"a\":1}");
  ASSERT_TRUE(laptop.sync(cloud));
  desk.write(".corvane/config.json", "{\"b\":2}");
  ASSERT_TRUE(desk.sync(cloud));

  EXPECT_EQ(desk.read(".corvane/config.json"), "{\"b\":2}");
  EXPECT_EQ(desk.trashed(), std::vector<std::string>{"{\"a\":1}"});
  EXPECT_TRUE(desk.outcome.conflicts.empty());
  const auto manifest = cloud_manifest();
  EXPECT_EQ(manifest.files.at(".corvane/config.json").sha256, sha256_hex("{\"b\":2}"));
  std::string entry_text;
  for (const auto& [path, content] : desk.files()) {
    if (path.ends_with("/entry.json")) entry_text = content;
  }
  // The id varies from run to run, so it is cut out and put back into the expected text. The text
  // before it, "id": " with its quotes, has 7 characters, and the id has 15.
  const std::string id = entry_text.substr(entry_text.find("\"id\": \"") + 7, 15);
  // The whole text is compared, which fixes key order and indentation too. The size 7 is the byte
  // count of {"a":1}, the trashed version.
  EXPECT_EQ(entry_text, "{\n  \"id\": \"" + id +
                            "\",\n  \"kind\": \"file\",\n  \"originalPath\": \".corvane/config.json\",\n"
                            "  \"size\": 7,\n  \"trashedAt\": 1710000000000\n}");
  // The id starts with the trash time in base 36: 1710000000000 is ltk9ukg0, padded to nine digits
  // with a zero. The five characters after the dash are left open.
  EXPECT_TRUE(id.starts_with("0ltk9ukg0-")) << id;
}

TEST_F(SyncRunTest, UnreadableLocalFilesAreSkipped) {
  laptop.write("ok.md", "ok");
  // Opening a FIFO for reading normally waits for a writer, so a scan that treated it as a regular
  // file would hang here.
  ASSERT_EQ(::mkfifo((laptop.root() / "pipe.md").c_str(), 0600), 0);
  ASSERT_TRUE(laptop.sync(cloud));
  EXPECT_EQ(cloud_contents(), (std::map<std::string, std::string>{{"ok.md", "ok"}}));
  EXPECT_FALSE(laptop.state.hashes.contains("pipe.md"));
}

TEST_F(SyncRunTest, AFileChangedAfterTheScanIsNotUploaded) {
  laptop.write("a.md", "a");
  laptop.write("b.md", "b as scanned");
  cloud.before_call = [&](const std::string& call) {
    // Creating the blob of a.md shows that the scan is over and b.md is not yet uploaded. Sending
    // the new text now would store it under the digest of the old one.
    if (call == "create corvane-" + kSyncVaultId + ".blob." + sha256_hex("a"))
      laptop.write("b.md", "b grown meanwhile");
  };
  ASSERT_TRUE(laptop.sync(cloud));
  EXPECT_EQ(cloud_contents(), (std::map<std::string, std::string>{{"a.md", "a"}}));
  EXPECT_EQ(cloud.ids_of("blob").size(), 1u);
  EXPECT_FALSE(laptop.state.base.contains("b.md"));

  // The hook has to go before the next run, and the file must be scanned afresh for its new
  // content to be uploaded.
  cloud.before_call = nullptr;
  laptop.touch("b.md", 5);
  ASSERT_TRUE(laptop.sync(cloud));
  EXPECT_EQ(cloud_contents().at("b.md"), "b grown meanwhile");
}

// A manifest written by a hostile or broken peer: every path that would land
// outside the vault, in its trash or on a name the vault refuses is dropped;
// a device name is cut to a harmless label.
TEST_F(SyncRunTest, AHostileManifestLandsNothingOutsideTheVault) {
  const std::string bytes = "payload";
  const std::string digest = sha256_hex(bytes);
  const std::string blob = cloud
                               .add("corvane-" + kSyncVaultId + ".blob." + digest,
                                    {{"corvane", "blob"}, {"vault", kSyncVaultId}, {"sha256", digest}}, bytes)
                               .id;
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  for (const std::string& path : std::vector<std::string>{"../escape.md", "/abs.md", "a\\b.md", "a/<x>.md", "q?.md",
                                                          "c:d.md", ".corvane/trash/x/data/t.md", ".corvane/../../e.md",
                                                          std::string(300, 'l') + ".md", "ok/fine.md", "ok/tomb.md"}) {
    // All these entries point to a real blob with the right digest and size, so only the check of
    // the path can keep a file from being written.
    files[path] = {{"sha256", digest}, {"size", bytes.size()}, {"blob", blob}, {"atMs", 1}, {"device", "devil"}};
  }
  // Replaces the live entry from the loop with a tombstone dated 1000 days ahead.
  files["ok/tomb.md"] = {{"deleted", true}, {"atMs", kSyncNow + 1000 * kDayMs}};
  files["ok/huge.md"] = {{"sha256", digest}, {"size", bytes.size()}, {"blob", std::string(5000, 'b')}};
  nlohmann::ordered_json manifest = {{"version", 1},
                                     {"vaultId", kSyncVaultId},
                                     {"name", "N"},
                                     {"generation", 4},
                                     {"nonce", "x"},
                                     {"updatedMs", 1},
                                     {"devices", {{"devil", std::string(1000, 'A') + "\u202e"}}},
                                     {"files", files}};
  cloud.add(manifest_file_name(kSyncVaultId), manifest_file_properties(kSyncVaultId), manifest.dump());

  // Differs from "payload" to force a conflict, which brings the peer's device name into a file
  // name: 1000 letters and a text-direction mark are cut to 40 letters.
  desk.write("ok/fine.md", "local version");
  ASSERT_TRUE(desk.sync(cloud));
  EXPECT_EQ(desk.read("ok/fine.md"), "local version");
  EXPECT_EQ(desk.read("ok/fine (conflict, " + std::string(40, 'A') + ", 2024-03-05 09.07).md"), "payload");
  std::set<std::string> paths;
  for (const auto& [path, content] : desk.files()) paths.insert(path);
  EXPECT_EQ(paths, (std::set<std::string>{"ok/fine.md",
                                          "ok/fine (conflict, " + std::string(40, 'A') + ", 2024-03-05 09.07).md"}));
  // Counts the neighbours of the vault folder, where a path such as ../escape.md would land.
  std::size_t outside = 0;
  for (const auto& item : std::filesystem::directory_iterator(desk.root().parent_path()))
    outside += item.path() != desk.root();
  EXPECT_EQ(outside, 0u);
  // The tombstone from the future is kept; the dropped entries are gone from the manifest written.
  const Manifest written = cloud_manifest();
  // An age computed as unsigned now minus a later time would wrap to a huge number and drop this
  // tombstone as expired.
  EXPECT_TRUE(written.files.at("ok/tomb.md").deleted);
  // Three entries remain: ok/fine.md, its conflict copy and the tombstone.
  EXPECT_EQ(written.files.size(), 3u);
}

// Every call to the cloud fails in turn; one clean run afterwards leaves each
// file's content in place, in the trash or in a conflict copy, and the cloud
// agreeing with the vault.
TEST_F(SyncRunTest, ARunInterruptedAnywhereIsCompletedByTheNextOne) {
  // Has no upper bound because the number of calls isn't known beforehand. If the run makes 12
  // calls, rounds 0 to 11 break one each and round 12 ends the loop.
  for (std::size_t fail_at = 0;; ++fail_at) {
    MemoryRemoteStore store;
    SyncDevice one("d1111111111111111", "One");
    SyncDevice two("d2222222222222222", "Two");
    one.write("same.md", "s");
    one.write("gone-there.md", "g1");
    one.write("gone-here.md", "g2");
    one.write("both.md", "b0");
    one.write(".corvane/config.json", "{}");
    ASSERT_TRUE(one.sync(store));
    ASSERT_TRUE(two.sync(store));
    // Device one: an edit, a deletion, a new file, a conflicting edit.
    one.write("both.md", "b-one");
    one.touch("both.md", 5);
    one.remove("gone-there.md");
    one.write("fresh.md", "f");
    one.write(".corvane/config.json", "{\"one\":1}");
    one.touch(".corvane/config.json", 5);
    ASSERT_TRUE(one.sync(store, kSyncNow + 1000));
    // Device two: the other side of the conflicts and a deletion.
    two.write("both.md", "b-two");
    two.touch("both.md", 5);
    two.write(".corvane/config.json", "{\"two\":2}");
    two.touch(".corvane/config.json", 5);
    two.remove("gone-here.md");

    // fail_call counts from the start of the log, so the log must be empty for index 0 to mean the
    // first call of this run.
    store.calls.clear();
    store.fail_call = fail_at;
    const auto interrupted = two.sync(store, kSyncNow + 2000);
    // Read before the later runs add calls of their own. The result of a broken run isn't checked,
    // since some failures may end it and others may not.
    const bool reached = store.calls.size() > fail_at;
    store.fail_call.reset();
    if (!reached) {
      ASSERT_TRUE(interrupted);
      break;
    }
    // The first run finishes the broken one, the second brings the changes to device one, and the
    // third lets device two take up whatever that run wrote.
    ASSERT_TRUE(two.sync(store, kSyncNow + 3000)) << "after a failure at call " << fail_at;
    ASSERT_TRUE(one.sync(store, kSyncNow + 4000)) << fail_at;
    ASSERT_TRUE(two.sync(store, kSyncNow + 5000)) << fail_at;

    const auto files = two.files();
    std::multiset<std::string> contents;
    for (const auto& [path, content] : files) {
      if (!path.ends_with("entry.json")) contents.insert(content);
    }
    // "g1" is expected because device one's deletion put it in this device's trash. "g2" is not,
    // since device two deleted that file itself.
    for (const char* expected : {"s", "f", "b-one", "b-two", "{\"one\":1}", "{\"two\":2}", "g1"}) {
      EXPECT_TRUE(contents.contains(expected)) << expected << " after a failure at call " << fail_at;
    }
    EXPECT_FALSE(files.contains("gone-here.md")) << fail_at;
    EXPECT_FALSE(files.contains("gone-there.md")) << fail_at;
    std::map<std::string, std::string> outside_trash;
    for (const auto& [path, content] : files) {
      // The trash belongs to each device and isn't synced, so it is left out before vaults and
      // cloud are compared.
      if (!path.starts_with(".corvane/trash/")) outside_trash[path] = content;
    }
    MemoryRemoteStore& cloud_now = store;
    auto manifest = check_manifest(cloud_now.files.at(cloud_now.ids_of("manifest").front()).bytes, kSyncVaultId);
    ASSERT_TRUE(manifest);
    std::map<std::string, std::string> in_cloud;
    for (const auto& [path, entry] : manifest->files) {
      if (entry.has_content()) in_cloud[path] = cloud_now.files.at(*entry.blob).bytes;
    }
    EXPECT_EQ(in_cloud, outside_trash) << "after a failure at call " << fail_at;
    std::map<std::string, std::string> one_outside_trash;
    for (const auto& [path, content] : one.files()) {
      if (!path.starts_with(".corvane/trash/")) one_outside_trash[path] = content;
    }
    EXPECT_EQ(one_outside_trash, outside_trash) << fail_at;
  }
}

}  // namespace
}  // namespace corvane::sync
