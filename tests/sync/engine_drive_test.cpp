// The sync run over the real Drive client, talking HTTP to our Google fake on
// 127.0.0.1: the paths where the client's own behaviour matters (entity tags,
// retries, dropped connections, listings) on top of the in-memory runs.

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"
#include "support/google_fake.hpp"
#include "sync/cloud_files.hpp"
#include "sync/drive.hpp"
#include "sync/engine.hpp"
#include "sync/manifest.hpp"
#include "sync/oauth.hpp"
#include "sync/sync_device.hpp"

namespace corvane::sync {
namespace {

using testing::GoogleEndpoint;
using testing::GoogleFault;
using testing::kSyncNow;
using testing::kSyncVaultId;
using testing::SyncDevice;

constexpr std::uint64_t kDayMs = 86'400'000;
// The fake stamps its first file with this creation time, the next ones a second apart.
constexpr std::uint64_t kFakeFirstCreatedMs = 1'714'979'289'500;

class SyncOverDriveTest : public ::testing::Test {
 protected:
  SyncOverDriveTest()
      : transport_(std::make_shared<testing::GoogleFakeTransport>(fake_.port())),
        clock_(std::make_shared<testing::ManualClock>()),
        random_(std::make_shared<testing::ScriptedRandom>()),
        tokens_(std::make_shared<TokenSource>(OAuthClientConfig{fake_.options().client_id, std::nullopt},
                                              fake_.issue_refresh_token(), transport_, clock_)),
        drive_(transport_, tokens_, clock_, random_) {}

  std::vector<testing::FakeDriveFile> of_kind(const std::string& kind) const {
    std::vector<testing::FakeDriveFile> found;
    for (auto& file : fake_.files()) {
      const auto property = file.properties.find("corvane");
      if (property != file.properties.end() && property->second == kind) found.push_back(std::move(file));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.created_ms < b.created_ms; });
    return found;
  }

  Manifest manifest() const {
    const auto manifests = of_kind("manifest");
    EXPECT_FALSE(manifests.empty());
    auto checked = check_manifest(manifests.empty() ? "" : manifests.front().bytes, kSyncVaultId);
    EXPECT_TRUE(checked) << checked.error();
    return checked.value_or(Manifest{});
  }

  std::map<std::string, std::string> cloud_contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& [path, entry] : manifest().files) {
      if (entry.has_content()) contents[path] = fake_.file(*entry.blob).value().bytes;
    }
    return contents;
  }

  std::size_t writes() const {
    return fake_.requests_to(GoogleEndpoint::create).size() + fake_.requests_to(GoogleEndpoint::upload_bytes).size() +
           fake_.requests_to(GoogleEndpoint::update).size() + fake_.requests_to(GoogleEndpoint::remove).size();
  }

  testing::GoogleFake fake_;
  std::shared_ptr<testing::GoogleFakeTransport> transport_;
  std::shared_ptr<testing::ManualClock> clock_;
  std::shared_ptr<testing::ScriptedRandom> random_;
  std::shared_ptr<TokenSource> tokens_;
  DriveClient drive_;
  SyncDevice laptop{"d1111111111111111", "Lab PC #2"};
  SyncDevice desk{"d2222222222222222", "Desk"};
};

TEST_F(SyncOverDriveTest, AVaultTravelsToASecondDeviceAndBack) {
  laptop.write("a.md", "same");
  laptop.write("notes/b.md", "same");
  laptop.write("Notes/Case.md", "case");
  laptop.write("big.bin", std::string(5 * 1024 * 1024 + 1, 'z'));
  ASSERT_TRUE(laptop.sync(drive_));
  EXPECT_EQ(manifest().generation, 1u);
  EXPECT_EQ(of_kind("blob").size(), 3u);
  EXPECT_EQ(laptop.progress.back(), SyncDevice::Progress("done", 4, 4));

  // A join over identical files sends no write to Drive.
  desk.write("a.md", "same");
  const std::size_t before = writes();
  ASSERT_TRUE(desk.sync(drive_));
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(desk.read("notes/b.md"), "same");
  EXPECT_EQ(desk.read("big.bin").size(), 5u * 1024 * 1024 + 1);

  // Edits, a deletion and a case-only rename travel back.
  desk.write("a.md", "edited on desk");
  desk.touch("a.md", 5);
  desk.remove("notes/b.md");
  std::filesystem::create_directories(desk.root() / "notes");
  std::filesystem::rename(desk.root() / "Notes/Case.md", desk.root() / "notes/case.md");
  ASSERT_TRUE(desk.sync(drive_, kSyncNow + 1000));
  ASSERT_TRUE(laptop.sync(drive_, kSyncNow + 2000));
  EXPECT_EQ(laptop.read("a.md"), "edited on desk");
  EXPECT_FALSE(laptop.exists("notes/b.md"));
  EXPECT_FALSE(laptop.exists("Notes/Case.md"));
  EXPECT_EQ(laptop.read("notes/case.md"), "case");
  EXPECT_EQ(laptop.trashed().size(), 2u);
  EXPECT_EQ(laptop.state.base, desk.state.base);

  // Nothing left to do on either side.
  const std::size_t settled = writes();
  ASSERT_TRUE(laptop.sync(drive_, kSyncNow + 3000));
  ASSERT_TRUE(desk.sync(drive_, kSyncNow + 3000));
  EXPECT_EQ(writes(), settled);
  EXPECT_EQ(desk.progress.back(), SyncDevice::Progress("done", 0, 0));
}

TEST_F(SyncOverDriveTest, ATagChangedBeforeThePatchMakesTheRunBusy) {
  laptop.write("a.md", "a");
  ASSERT_TRUE(laptop.sync(drive_));
  laptop.write("b.md", "b");
  fake_.bump_manifest_etag_after_downloads(1);
  auto busy = laptop.sync(drive_);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), EngineError::busy());
  EXPECT_FALSE(laptop.state.base.contains("b.md"));
  ASSERT_TRUE(laptop.sync(drive_));
  EXPECT_EQ(cloud_contents().at("b.md"), "b");
}

TEST_F(SyncOverDriveTest, AManifestWithoutItsTagIsNotPatched) {
  laptop.write("a.md", "a");
  ASSERT_TRUE(laptop.sync(drive_));
  laptop.write("b.md", "b");
  fake_.set_omit_etag(true);
  const std::size_t before = writes();
  auto refused = laptop.sync(drive_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EngineError::message(std::string(kManifestWithoutTagText)));
  EXPECT_EQ(writes(), before);
  EXPECT_TRUE(fake_.requests_to(GoogleEndpoint::update).empty());
}

TEST_F(SyncOverDriveTest, AMissingManifestWithABaseChangesNothing) {
  laptop.write("a.md", "a");
  ASSERT_TRUE(laptop.sync(drive_));
  ASSERT_TRUE(drive_.remove(of_kind("manifest").front().id));
  laptop.remove("a.md");
  const auto state_before = laptop.state;
  const std::size_t before = writes();
  auto refused = laptop.sync(drive_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EngineError::message(std::string(kCloudCopyGoneText)));
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(laptop.state, state_before);
}

TEST_F(SyncOverDriveTest, OfTwoManifestsTheOlderIsReadAndPatched) {
  laptop.write("a.md", "a");
  ASSERT_TRUE(laptop.sync(drive_));
  const auto first = of_kind("manifest").front();
  const std::string second = fake_.add_file(first.name, first.properties, first.bytes);
  const std::string second_etag = fake_.file(second)->etag;
  laptop.write("b.md", "b");
  ASSERT_TRUE(laptop.sync(drive_));
  EXPECT_EQ(fake_.file(second)->bytes, first.bytes);
  EXPECT_EQ(fake_.file(second)->etag, second_etag);
  EXPECT_NE(fake_.file(first.id)->bytes, first.bytes);
  EXPECT_TRUE(manifest().files.contains("b.md"));
}

// A connection dropped after Drive committed an upload makes the client send
// it again: the cloud then holds two copies. The run copes with both kinds.
TEST_F(SyncOverDriveTest, UploadsRepeatedAfterADroppedAnswerAreHarmless) {
  laptop.write("a.md", "a");
  fake_.fail(GoogleEndpoint::create, GoogleFault{.drop_after_commit = true});
  ASSERT_TRUE(laptop.sync(drive_));
  EXPECT_EQ(of_kind("blob").size(), 2u);  // the same content twice
  EXPECT_EQ(cloud_contents(), (std::map<std::string, std::string>{{"a.md", "a"}}));

  // The unnamed copy goes once it is a day old and a write is confirmed.
  laptop.write("b.md", "b");
  ASSERT_TRUE(laptop.sync(drive_, kFakeFirstCreatedMs + 2 * kDayMs));
  EXPECT_EQ(of_kind("blob").size(), 2u);  // a.md's and b.md's

  // The manifest itself created twice: the later one is withdrawn and the
  // next attempt settles on the first.
  SyncDevice fresh("d3333333333333333", "Fresh");
  fresh.state.sync_vault_id = "v99999999999999aa";
  fresh.write("x.md", "x");
  fake_.fail(GoogleEndpoint::create, GoogleFault{});                           // the blob goes through
  fake_.fail(GoogleEndpoint::create, GoogleFault{.drop_after_commit = true});  // the manifest
  auto busy = fresh.sync(drive_);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), EngineError::busy());
  ASSERT_TRUE(fresh.sync(drive_));
  std::size_t fresh_manifests = 0;
  for (const auto& file : of_kind("manifest")) fresh_manifests += file.properties.at("vault") == "v99999999999999aa";
  EXPECT_EQ(fresh_manifests, 1u);
  EXPECT_EQ(fresh.state.base.count("x.md"), 1u);
}

}  // namespace
}  // namespace corvane::sync
