/*
 * Runs the sync commands end to end: tests call them by name through a router and check the JSON
 * replies, the files on disk, the stored vault records and what reached the Google fake. A Device
 * ties a SyncService to its own secret store, browser and home folder, while devices built on the
 * same fake see the same remote files. Enabling needs a sign-in, and a run needs an open vault
 * with sync enabled, so the tests keep that order. Held requests, changing ETags and a replaceable
 * transport factory produce the races and failures.
 */
#include "sync/commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "support/fake_clock.hpp"
#include "support/google_fake.hpp"
#include "support/memory_secret_store.hpp"
#include "sync/ids.hpp"
#include "sync/manifest.hpp"
#include "vault_commands/command_fixture.hpp"

namespace corvane::sync {
namespace {

using corvane::testing::GoogleEndpoint;
using corvane::testing::GoogleFault;

// A file that cannot be opened reads as an empty string, so the comparisons with non-empty text
// below also fail when the file is missing.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file, since opening the output stream truncates it. Parents are created
// first, so a note can go straight into a subfolder that does not exist yet.
void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One device: a data folder, a router with the vault and sync commands, and a
// sync service talking to the shared Google fake.
class Device : public corvane::testing::CommandTest {
 public:
  // The fake is kept by reference and also captured by the default transport factory, so it must
  // outlive the device.
  Device(corvane::testing::GoogleFake& fake, std::string name)
      : fake_(fake),
        secrets(std::make_shared<corvane::testing::MemorySecretStore>()),
        browser(std::make_shared<corvane::testing::FakeBrowser>(fake.port())),
        transport_factory([&fake]() -> std::shared_ptr<HttpTransport> {
          return std::make_shared<corvane::testing::GoogleFakeTransport>(fake.port());
        }) {
    // The service gets a lambda that reads transport_factory at each call, not a copy of it, so a
    // test can swap the member later and the next transport comes from the new factory. The lambda
    // holds `this`, so a Device must stay at its address while the service can still call it.
    service = std::make_shared<SyncService>(
        state->data_folder, OAuthClientConfig{fake.options().client_id, std::nullopt}, secrets,
        [this] { return transport_factory(); }, std::move(name), system_clock(), system_random());
    register_sync_commands(router, service, state, browser);
  }
  // GoogleTest declares TestBody pure virtual. The empty override lets a Device be created as an
  // ordinary object, as a fixture's member or as a second device inside a test.
  void TestBody() override {}
  using CommandTest::home;
  using CommandTest::picker;

  // The folder dialog is one for the process: each device puts its own in
  // place before it calls.
  corvane::testing::Reply call(std::string name, const Json& args = Json::object()) {
    set_folder_picker(picker);
    return CommandTest::call(std::move(name), args);
  }
  std::string open_vault(const std::string& name) {
    set_folder_picker(picker);
    return CommandTest::open_vault(name);
  }

  corvane::testing::Reply sign_in() { return call("sync_sign_in"); }
  std::filesystem::path state_folder() const { return service->state_folder(); }
  std::filesystem::path vault_folder(const std::string& name) const { return home.path() / name; }
  // Collects the payloads of the progress events in the order they stand in `events`, under the
  // mutex that guards that list.
  std::vector<Json> progress() {
    std::lock_guard lock(events_mutex);
    std::vector<Json> found;
    for (const auto& [event, payload] : events) {
      if (event == "sync://progress") found.push_back(payload);
    }
    return found;
  }

  corvane::testing::GoogleFake& fake_;
  std::shared_ptr<corvane::testing::MemorySecretStore> secrets;
  std::shared_ptr<corvane::testing::FakeBrowser> browser;
  std::function<std::shared_ptr<HttpTransport>()> transport_factory;
  std::shared_ptr<SyncService> service;
};

class SyncCommands : public ::testing::Test {
 protected:
  // Declared before a_, whose constructor takes its port and a reference to it; destruction runs
  // the other way, so the device is gone before the fake.
  corvane::testing::GoogleFake fake_;
  Device a_{fake_, "Desk"};
};

// Tests compare this with the whole reply, so an additional key in the error record fails them
// too.
Json error_record(std::string_view code, std::string_view message) {
  return Json{{"code", code}, {"message", message}};
}

// Compared as text and not as parsed JSON, so the order of the keys and the absence of spaces
// count as well as the values.
const char* kDefaultStatus =
    R"({"enabled":false,"syncing":false,"lastSyncMs":null,"lastError":null,"conflicts":[],"tooLarge":[],)"
    R"("scope":{"config":true,"themes":true,"snippets":true,"bookmarks":true},"syncVaultId":null})";

TEST_F(SyncCommands, StatusOfAVaultWithoutARecordHasEveryKey) {
  // An unknown id, a path-like one, one with a capital V and one of 10,000 characters all get the
  // same defaults with status 200, not an error.
  for (const std::string& root_id :
       {std::string("nope"), std::string("../x"), std::string("V0123456789abcdef"), std::string(10'000, 'v')}) {
    const auto reply = a_.call("sync_vault_status", {{"rootId", root_id}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, kDefaultStatus);
  }
  EXPECT_FALSE(std::filesystem::exists(a_.state_folder())) << "nothing named after those ids";
  // Cancelling while no sign-in is under way is accepted and answers JSON null.
  EXPECT_EQ(a_.call("sync_sign_in_cancel").body, "null");
}

TEST_F(SyncCommands, RefusesWhatCannotRun) {
  const std::string root_id = a_.open_vault("Notes");
  auto reply = a_.call("sync_now", {{"rootId", root_id}});
  EXPECT_EQ(reply.status, 400) << reply.body;
  EXPECT_EQ(reply.json(), error_record("NOT_ENABLED", "Sync is off for this vault"));
  // A refused run must not create a record for a vault that was never enabled.
  EXPECT_FALSE(std::filesystem::exists(a_.state_folder() / vault_record_file_name(root_id)));

  // This vault was never enabled either, yet the reply differs from the one above: being open is
  // checked before being enabled.
  reply = a_.call("sync_now", {{"rootId", "v0000000000000000"}});
  EXPECT_EQ(reply.json(), error_record("LOCAL", "This vault is not open"));
  reply = a_.call("sync_vault_enable", {{"rootId", root_id}});
  EXPECT_EQ(reply.json(), error_record("NOT_SIGNED_IN", "Not signed in"));

  // Argument refusals are the router's plain text, and nothing runs.
  const std::size_t dialogs = a_.picker->titles.size();
  // The cases are a scope flag given as a string, a disable without deleteRemote, a vault name
  // given as a number and a sync_now without a rootId.
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"sync_vault_enable", Json{{"rootId", root_id}, {"scope", {{"themes", "no"}}}}},
           {"sync_vault_disable", Json{{"rootId", root_id}}},
           {"sync_join_vault", Json{{"syncVaultId", "v0123456789abcdef"}, {"name", 5}}},
           {"sync_now", Json::object()}}) {
    reply = a_.call(name, args);
    EXPECT_NE(reply.status, 200) << name;
    EXPECT_NE(reply.body.find(name), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("\"code\""), std::string::npos) << "not a sync record: " << reply.body;
  }
  EXPECT_EQ(a_.picker->titles.size(), dialogs);
  // Covers the refusals above as well: even NOT_SIGNED_IN was decided without a request to Google.
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(SyncCommands, SignsInEnablesAndSyncsWithProgress) {
  auto reply = a_.sign_in();
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, R"({"configured":true,"signedIn":true,"email":"person@example.com","deviceName":"Desk"})");
  // Both commands answer with the same account record, so the sign-in reply serves as the expected
  // text.
  EXPECT_EQ(a_.call("sync_account_status").body, reply.body);

  const std::string root_id = a_.open_vault("Notes");
  write_file(a_.vault_folder("Notes") / "a.md", "# A\n");
  // Only one area is named here; the check of the scope below shows that the three others keep
  // their default of true.
  reply = a_.call("sync_vault_enable", {{"rootId", root_id}, {"scope", {{"themes", false}}}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json enabled = reply.json();
  EXPECT_EQ(enabled["scope"], (Json{{"config", true}, {"themes", false}, {"snippets", true}, {"bookmarks", true}}));
  const std::string sync_vault_id = enabled["syncVaultId"];
  EXPECT_TRUE(is_valid_vault_id(sync_vault_id));
  EXPECT_EQ(read_vault_record(a_.state_folder(), root_id)->state.name, "Notes");

  reply = a_.call("sync_now", {{"rootId", root_id}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json synced = reply.json();
  EXPECT_TRUE(synced["enabled"]);
  EXPECT_FALSE(synced["syncing"]);
  EXPECT_TRUE(synced["lastSyncMs"].is_number_unsigned());
  EXPECT_TRUE(synced["lastError"].is_null());
  const auto progress = a_.progress();
  // Asserted because front() and back() are read next. The phases between the first and the last
  // event are left open.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), (Json{{"rootId", root_id}, {"phase", "checking"}, {"done", 0}, {"total", 0}}));
  EXPECT_EQ(progress.back()["phase"], "done");

  // Enabling again keeps the identity and the base; no scope keeps the scope.
  const auto base = read_vault_record(a_.state_folder(), root_id)->state.base;
  // With an empty base the comparison at the end of this test would hold without showing that
  // enabling again preserved anything.
  EXPECT_FALSE(base.empty());
  reply = a_.call("sync_vault_enable", {{"rootId", root_id}});
  EXPECT_EQ(reply.json()["syncVaultId"], sync_vault_id);
  EXPECT_EQ(reply.json()["scope"]["themes"], false);
  EXPECT_EQ(read_vault_record(a_.state_folder(), root_id)->state.base, base);
}

TEST_F(SyncCommands, OneRunPerVaultAndTheUsersChangesDuringARunStand) {
  ASSERT_EQ(a_.sign_in().status, 200);
  const std::string root_id = a_.open_vault("Notes");
  ASSERT_EQ(a_.call("sync_vault_enable", {{"rootId", root_id}}).status, 200);

  // Holding the listing stops the run at a known point. Waiting for the held request, and not for
  // a span of time, makes sure the run is under way before the next calls are made.
  fake_.hold(GoogleEndpoint::list);
  // sync_now does not return until its run has ended, so it is called on a thread of its own;
  // first.get() later collects the reply.
  auto first = std::async(std::launch::async, [&] { return a_.call("sync_now", {{"rootId", root_id}}); });
  ASSERT_TRUE(fake_.wait_until_held(1));
  EXPECT_TRUE(a_.call("sync_vault_status", {{"rootId", root_id}}).json()["syncing"]);
  // Answered while the first run is still held, so a second call is refused at once and not queued
  // behind it.
  auto second = a_.call("sync_now", {{"rootId", root_id}});
  EXPECT_EQ(second.json(), error_record("BUSY", "Already syncing"));
  // The user narrows the areas while the run waits on Drive.
  ASSERT_EQ(a_.call("sync_vault_enable", {{"rootId", root_id}, {"scope", {{"snippets", false}}}}).status, 200);
  fake_.release();
  EXPECT_EQ(first.get().status, 200);
  // The run started with snippets on. Had it written back the scope it started with, this would
  // read true again.
  EXPECT_FALSE(read_vault_record(a_.state_folder(), root_id)->scope.snippets);
  EXPECT_EQ(a_.call("sync_now", {{"rootId", root_id}}).status, 200) << "a later run runs";

  // Turning sync off while a run waits: no record afterwards.
  fake_.hold(GoogleEndpoint::list);
  auto held = std::async(std::launch::async, [&] { return a_.call("sync_now", {{"rootId", root_id}}); });
  ASSERT_TRUE(fake_.wait_until_held(1));
  // The body is the number of remote files deleted, which is 0 because deleteRemote is false.
  EXPECT_EQ(a_.call("sync_vault_disable", {{"rootId", root_id}, {"deleteRemote", false}}).body, "0");
  fake_.release();
  // The reply of the interrupted run is not checked. Waiting for its end matters, because a record
  // it saved late would otherwise appear after the check below.
  held.get();
  EXPECT_FALSE(std::filesystem::exists(a_.state_folder() / vault_record_file_name(root_id)));
}

TEST_F(SyncCommands, LostManifestRacesAreRetriedFiveTimes) {
  ASSERT_EQ(a_.sign_in().status, 200);
  const std::string root_id = a_.open_vault("Notes");
  write_file(a_.vault_folder("Notes") / "a.md", "ay");
  ASSERT_EQ(a_.call("sync_vault_enable", {{"rootId", root_id}}).status, 200);
  // An undisturbed first run, so that the contested runs below find a manifest already in place.
  ASSERT_EQ(a_.call("sync_now", {{"rootId", root_id}}).status, 200);

  write_file(a_.vault_folder("Notes") / "b.md", "bee");
  // Each manifest download is followed by a new ETag, so the version the run read is stale by the
  // time it writes. The count is far above the number of attempts, so no attempt wins.
  fake_.bump_manifest_etag_after_downloads(1000);
  auto reply = a_.call("sync_now", {{"rootId", root_id}});
  EXPECT_EQ(reply.json(), error_record("BUSY", "Another device is syncing right now. Corvane will try again."));
  // The failure is also kept in the vault's status, where it can be read after the call that met
  // it.
  EXPECT_EQ(a_.call("sync_vault_status", {{"rootId", root_id}}).json()["lastError"],
            "Another device is syncing right now. Corvane will try again.");

  // Clears what is left of the 1000, so that the next run faces exactly the races set for it
  // below.
  fake_.bump_manifest_etag_after_downloads(0);
  write_file(a_.vault_folder("Notes") / "c.md", "sea");
  const std::size_t creates_before = fake_.requests_to(GoogleEndpoint::create).size();
  // Three lost races are within the retry limit, so this run has to end in success and clear the
  // stored error.
  fake_.bump_manifest_etag_after_downloads(3);
  reply = a_.call("sync_now", {{"rootId", root_id}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_TRUE(reply.json()["lastError"].is_null());
  // Blobs are counted by the digest in their properties. A count of 2 would mean that an attempt
  // uploaded content again that an earlier one had already stored.
  std::map<std::string, int> blobs_per_digest;
  for (const auto& file : fake_.files()) {
    if (file.properties.count("corvane") && file.properties.at("corvane") == "blob")
      ++blobs_per_digest[file.properties.at("sha256")];
  }
  for (const auto& [digest, count] : blobs_per_digest) EXPECT_EQ(count, 1) << digest;
  // At most c.md, and b.md if the failed run did not get it uploaded, need a new remote file.
  // Uploading again on each of the three retries would exceed this limit.
  EXPECT_LE(fake_.requests_to(GoogleEndpoint::create).size() - creates_before, 2u);
}

TEST_F(SyncCommands, TwoDevicesStayInStep) {
  Device b{fake_, "Laptop"};
  ASSERT_EQ(a_.sign_in().status, 200);
  ASSERT_EQ(b.sign_in().status, 200);
  const std::string a_root = a_.open_vault("Notes");
  write_file(a_.vault_folder("Notes") / "Notes" / "A.md", "# A\n");
  write_file(a_.vault_folder("Notes") / ".corvane" / "config.json", "{\"x\":1}");
  const auto enabled = a_.call("sync_vault_enable", {{"rootId", a_root}});
  ASSERT_EQ(enabled.status, 200) << enabled.body;
  const std::string sync_vault_id = enabled.json()["syncVaultId"];
  ASSERT_EQ(a_.call("sync_now", {{"rootId", a_root}}).status, 200);

  // B finds the vault in the account and joins it into a new folder.
  const auto listed = b.call("sync_remote_vaults");
  ASSERT_EQ(listed.status, 200) << listed.body;
  const Json remote = listed.json();
  ASSERT_EQ(remote.size(), 1u);
  EXPECT_EQ(remote[0]["syncVaultId"], sync_vault_id);
  EXPECT_EQ(remote[0]["name"], "Notes");
  std::filesystem::create_directories(b.home.path() / "place");
  // The next folder dialog of B answers with this place; the vault itself becomes the subfolder
  // "Shared", after the name passed to the command.
  b.picker->next = std::optional<std::filesystem::path>(b.home.path() / "place");
  auto joined = b.call("sync_join_vault", {{"syncVaultId", sync_vault_id}, {"name", "Shared"}});
  ASSERT_EQ(joined.status, 200) << joined.body;
  const std::string b_root = joined.json()["rootId"];
  EXPECT_EQ(b.picker->titles.back(), "Choose where to create the new vault");
  auto synced = b.call("sync_now", {{"rootId", b_root}});
  ASSERT_EQ(synced.status, 200) << synced.body;
  const auto b_folder = b.home.path() / "place" / "Shared";
  EXPECT_EQ(read_file(b_folder / "Notes" / "A.md"), "# A\n");
  EXPECT_EQ(read_file(b_folder / ".corvane" / "config.json"), "{\"x\":1}");

  // Both edit one note: the later run keeps its text and adds a copy named
  // after the other device; the first device then gets both.
  write_file(a_.vault_folder("Notes") / "Notes" / "A.md", "from desk\n");
  write_file(b_folder / "Notes" / "A.md", "from laptop\n");
  // A goes first, so its text is already the remote version when B's run finds the note changed on
  // both sides.
  ASSERT_EQ(a_.call("sync_now", {{"rootId", a_root}}).status, 200);
  auto conflicted = b.call("sync_now", {{"rootId", b_root}});
  ASSERT_EQ(conflicted.status, 200) << conflicted.body;
  ASSERT_EQ(conflicted.json()["conflicts"].size(), 1u) << conflicted.body;
  const std::string copy = conflicted.json()["conflicts"][0];
  // Only the start of the name is compared, since what follows the device name is not fixed by the
  // test. "Desk" is the device whose text moved into the copy.
  EXPECT_TRUE(copy.starts_with("Notes/A (conflict, Desk, ")) << copy;
  EXPECT_EQ(read_file(b_folder / "Notes" / "A.md"), "from laptop\n");
  EXPECT_EQ(read_file(b_folder / copy), "from desk\n");
  // A's own text already lives on in the copy, so A takes B's version of the note and receives the
  // copy as a new file.
  ASSERT_EQ(a_.call("sync_now", {{"rootId", a_root}}).status, 200);
  EXPECT_EQ(read_file(a_.vault_folder("Notes") / "Notes" / "A.md"), "from laptop\n");
  EXPECT_EQ(read_file(a_.vault_folder("Notes") / copy), "from desk\n");
  // Prepares the next two steps: the deletion has to travel to B, and the note gets a text that
  // both devices agree on before it is renamed.
  std::filesystem::remove(a_.vault_folder("Notes") / copy);
  write_file(a_.vault_folder("Notes") / "Notes" / "A.md", "# A\n");
  ASSERT_EQ(a_.call("sync_now", {{"rootId", a_root}}).status, 200);
  ASSERT_EQ(b.call("sync_now", {{"rootId", b_root}}).status, 200);

  // A file A deletes goes into B's trash with its entry.
  EXPECT_FALSE(std::filesystem::exists(b_folder / copy));
  bool trashed = false;
  // The name of the trash entry is not known here, so the tree is searched for a folder "data"
  // holding the file, with entry.json next to that folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(b_folder / ".corvane" / "trash")) {
    const auto path = entry.path();
    // The copy's path starts with "Notes/", so find gives 5 and substr(6) leaves the bare file
    // name.
    if (path.filename() == copy.substr(copy.find('/') + 1) && path.parent_path().filename() == "data") {
      trashed =
          read_file(path) == "from desk\n" && std::filesystem::exists(path.parent_path().parent_path() / "entry.json");
    }
  }
  EXPECT_TRUE(trashed) << "the deleted copy is in B's trash with its entry.json";

  // A renames; B follows.
  std::filesystem::rename(a_.vault_folder("Notes") / "Notes", a_.vault_folder("Notes") / "notes");
  // Folder and file change in letter case only, so names that differ in nothing else must count as
  // different paths.
  std::filesystem::rename(a_.vault_folder("Notes") / "notes" / "A.md", a_.vault_folder("Notes") / "notes" / "a.md");
  ASSERT_EQ(a_.call("sync_now", {{"rootId", a_root}}).status, 200);
  ASSERT_EQ(b.call("sync_now", {{"rootId", b_root}}).status, 200);
  EXPECT_EQ(read_file(b_folder / "notes" / "a.md"), "# A\n");
  EXPECT_FALSE(std::filesystem::exists(b_folder / "Notes" / "A.md"));

  // A turns sync off and deletes the cloud copy: B's next sync fails and changes nothing.
  const auto b_base = read_vault_record(b.state_folder(), b_root)->state.base;
  auto disabled = a_.call("sync_vault_disable", {{"rootId", a_root}, {"deleteRemote", true}});
  ASSERT_EQ(disabled.status, 200) << disabled.body;
  // A manifest and at least one blob must have been there to delete; the exact number of blobs is
  // left open.
  EXPECT_GE(disabled.json().get<int>(), 2);
  EXPECT_TRUE(fake_.files().empty());
  auto orphaned = b.call("sync_now", {{"rootId", b_root}});
  EXPECT_EQ(orphaned.status, 400);
  EXPECT_EQ(orphaned.json()["code"], "REMOTE") << orphaned.body;
  EXPECT_EQ(read_file(b_folder / "notes" / "a.md"), "# A\n");
  // A vanished remote copy must count as an error and not as the deletion of every file. B
  // therefore keeps both its note and the base it would compare against next time.
  EXPECT_EQ(read_vault_record(b.state_folder(), b_root)->state.base, b_base);
}

TEST_F(SyncCommands, JoiningChecksNameIdAndPlace) {
  const Json name_rule =
      error_record("LOCAL", "A vault name must be a single folder name that does not start with a dot");
  // An empty name, a leading dot and a slash get this exact message; the names in the next loop
  // are held only to the error code.
  for (const char* name : {"", ".x", "a/b"}) {
    EXPECT_EQ(a_.call("sync_join_vault", {{"syncVaultId", "v0123456789abcdef"}, {"name", name}}).json(), name_rule)
        << name;
  }
  // A parent reference, a backslash, 300 characters and a trailing dot.
  for (const std::string& name : {std::string(".."), std::string("a\\b"), std::string(300, 'n'), std::string("x.")}) {
    const Json refused = a_.call("sync_join_vault", {{"syncVaultId", "v0123456789abcdef"}, {"name", name}}).json();
    EXPECT_EQ(refused["code"], "LOCAL") << name;
  }
  // The id is checked before the sign-in: on the same signed-out device, a malformed id gets
  // REMOTE and a well-formed one NOT_SIGNED_IN.
  EXPECT_EQ(a_.call("sync_join_vault", {{"syncVaultId", "V0123"}, {"name", "Shared"}}).json(),
            error_record("REMOTE", "Unknown synced vault"));
  EXPECT_EQ(a_.call("sync_join_vault", {{"syncVaultId", "v0123456789abcdef"}, {"name", "Shared"}}).json(),
            error_record("NOT_SIGNED_IN", "Not signed in"));
  EXPECT_TRUE(a_.picker->titles.empty()) << "no dialog for any of these";

  ASSERT_EQ(a_.sign_in().status, 200);
  // Now that the device is signed in, the dialog is reached. No choice stands for a cancelled
  // dialog, which answers null and not an error record.
  a_.picker->next = std::nullopt;
  EXPECT_EQ(a_.call("sync_join_vault", {{"syncVaultId", "v0123456789abcdef"}, {"name", "Shared"}}).body, "null");

  // The target folder already exists, so joining must refuse and leave it as it is, without a
  // .corvane folder inside.
  std::filesystem::create_directories(a_.home.path() / "place" / "Shared");
  a_.picker->next = std::optional<std::filesystem::path>(a_.home.path() / "place");
  const Json exists = a_.call("sync_join_vault", {{"syncVaultId", "v0123456789abcdef"}, {"name", "Shared"}}).json();
  EXPECT_EQ(exists["code"], "LOCAL");
  EXPECT_FALSE(std::filesystem::exists(a_.home.path() / "place" / "Shared" / ".corvane"));
}

TEST_F(SyncCommands, RemoteVaultsSkipDamageAndDuplicatesNewestFirst) {
  ASSERT_EQ(a_.sign_in().status, 200);
  // Builds the text of a manifest with `files` live entries and one tombstone. The tombstone must
  // not be counted: "Old" has two entries in its map, and the listing is expected to say 1.
  auto manifest_of = [](const std::string& id, const std::string& name, std::uint64_t updated, int files) {
    Manifest manifest;
    manifest.vault_id = id;
    manifest.name = name;
    manifest.updated_ms = updated;
    for (int i = 0; i < files; ++i) {
      manifest.files["f" + std::to_string(i) + ".md"] =
          new_remote_entry(std::string(64, 'a'), 1, "blob" + std::to_string(i), updated, "d1");
    }
    manifest.files["gone.md"] = new_tombstone(updated, "d1");
    return serialize_manifest(manifest);
  };
  const std::string one = "v1111111111111111", two = "v2222222222222222", three = "v3333333333333333";
  fake_.add_file("m", {{"corvane", "manifest"}, {"vault", one}}, manifest_of(one, "Old", 100, 1));
  fake_.add_file("m", {{"corvane", "manifest"}, {"vault", two}}, manifest_of(two, "New", 300, 2));
  // Shares its vault id with the file before it. The expected reply keeps the first one, "New",
  // although this copy has a later time (900 against 300) and more files.
  fake_.add_file("m", {{"corvane", "manifest"}, {"vault", two}}, manifest_of(two, "Second copy", 900, 5));
  // A manifest that cannot be parsed, like the next one with an invalid id, is left out without
  // failing the whole listing.
  fake_.add_file("m", {{"corvane", "manifest"}, {"vault", three}}, "{damaged");
  fake_.add_file("m", {{"corvane", "manifest"}, {"vault", "../x"}}, manifest_of("../x", "Bad id", 500, 1));
  const auto reply = a_.call("sync_remote_vaults");
  ASSERT_EQ(reply.status, 200) << reply.body;
  // Sorted by updatedMs, so 300 comes before 100 although "Old" was added first.
  EXPECT_EQ(reply.body, R"([{"syncVaultId":"v2222222222222222","name":"New","files":2,"updatedMs":300},)"
                        R"({"syncVaultId":"v1111111111111111","name":"Old","files":1,"updatedMs":100}])");
}

TEST_F(SyncCommands, DeletingEverythingEmptiesTheSpaceAndForgetsTheSignIn) {
  ASSERT_EQ(a_.sign_in().status, 200);
  const std::string root_id = a_.open_vault("Notes");
  ASSERT_EQ(a_.call("sync_vault_enable", {{"rootId", root_id}}).status, 200);
  fake_.add_file("early", {{"corvane", "blob"}}, "x");
  // Since each listing makes another file appear, the space does not turn up empty, and the
  // command has to give up with an error and not go on forever.
  fake_.add_file_after_each_list(true);
  auto stubborn = a_.call("sync_delete_everything");
  EXPECT_EQ(stubborn.json(), error_record("REMOTE", "Some synced files could not be deleted. Try again."));
  // The sign-in survives a failed deletion, because trying again needs it.
  EXPECT_TRUE(a_.call("sync_account_status").json()["signedIn"]);

  fake_.add_file_after_each_list(false);
  // Taken from the fake, because the number of files left depends on how many listings the failed
  // attempt made.
  const std::size_t left = fake_.files().size();
  auto reply = a_.call("sync_delete_everything");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, std::to_string(left));
  EXPECT_TRUE(fake_.files().empty());
  // Exactly one revocation: the failed attempt must not have revoked the token already.
  EXPECT_EQ(fake_.revoked_tokens().size(), 1u);
  EXPECT_EQ(a_.secrets->peek("google-refresh-token"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(a_.state_folder() / "account.json"));
  EXPECT_FALSE(std::filesystem::exists(a_.state_folder() / vault_record_file_name(root_id)));

  ASSERT_EQ(a_.sign_in().status, 200);
  // An already empty space is a success with the count 0, and the sign-in is still forgotten.
  EXPECT_EQ(a_.call("sync_delete_everything").body, "0");
  EXPECT_FALSE(a_.call("sync_account_status").json()["signedIn"]);
}

// A transport whose sends throw, as a bug deep in a run would.
class ThrowingTransport final : public HttpTransport {
 public:
  std::expected<HttpResponse, TransportError> send(const HttpRequest&) override {
    // The interface returns failures as a TransportError value; an exception goes past the code
    // that handles those.
    throw std::runtime_error("injected failure");
  }
};

TEST_F(SyncCommands, ARunThatThrowsReportsAndLeavesTheSyncingSet) {
  ASSERT_EQ(a_.sign_in().status, 200);
  const std::string root_id = a_.open_vault("Notes");
  ASSERT_EQ(a_.call("sync_vault_enable", {{"rootId", root_id}}).status, 200);
  ASSERT_TRUE(a_.service->forget_sign_in().has_value());
  ASSERT_EQ(a_.sign_in().status, 200);
  ASSERT_EQ(a_.call("sync_vault_enable", {{"rootId", root_id}}).status, 200);
  // A fresh token source, built on the throwing transport.
  a_.transport_factory = [] { return std::make_shared<ThrowingTransport>(); };
  {
    // Taken out before the sign-in is forgotten and written back afterwards. A regular sign-in
    // would have to use the throwing transport, while the token in the store is enough for
    // enabling to be accepted.
    const auto refresh = a_.secrets->peek("google-refresh-token").value();
    ASSERT_TRUE(a_.service->forget_sign_in().has_value());
    ASSERT_TRUE(a_.secrets->write("google-refresh-token", refresh).has_value());
    ASSERT_EQ(a_.call("sync_vault_enable", {{"rootId", root_id}}).status, 200);
  }
  const Json failed = a_.call("sync_now", {{"rootId", root_id}}).json();
  EXPECT_EQ(failed["code"], "LOCAL");
  // Only the prefix is compared, so the wording that follows it is free to change.
  EXPECT_TRUE(failed["message"].get<std::string>().starts_with("Background task failed: ")) << failed;
  // Had the exception skipped the clean-up, the vault would stay marked as syncing and later runs
  // would be refused as busy.
  EXPECT_FALSE(a_.call("sync_vault_status", {{"rootId", root_id}}).json()["syncing"]);
  // Restores a transport that reaches the fake. The sign-in is then forgotten and made anew, so
  // that nothing built on the throwing transport is used again.
  a_.transport_factory = [this]() -> std::shared_ptr<HttpTransport> {
    return std::make_shared<corvane::testing::GoogleFakeTransport>(fake_.port());
  };
  ASSERT_TRUE(a_.service->forget_sign_in().has_value());
  ASSERT_EQ(a_.sign_in().status, 200);
  ASSERT_EQ(a_.call("sync_vault_enable", {{"rootId", root_id}}).status, 200);
  EXPECT_EQ(a_.call("sync_now", {{"rootId", root_id}}).status, 200) << "the next run runs";
}

}  // namespace
}  // namespace corvane::sync
