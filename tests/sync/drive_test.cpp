/*
 * Exercises the Drive client end to end against a fake Google server, with time and randomness
 * under the test's control. A typical test queues faults on one endpoint of the fake, makes a
 * client call that meets them one request at a time, then checks three things: the returned value
 * or error, the requests the fake recorded, and the waits the manual clock collected. Waits and
 * request logs add up over a test, so later steps compare against a count taken earlier. The last
 * test needs no server and feeds text straight to the parsing and formatting helpers.
 */
#include "sync/drive.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/fake_clock.hpp"
#include "support/google_fake.hpp"
#include "sync/errors.hpp"

namespace corvane::sync {
namespace {

using corvane::testing::GoogleEndpoint;
using corvane::testing::GoogleFault;

class DriveClientTest : public ::testing::Test {
 protected:
  // The token source starts with a refresh token the fake itself issued and no access token, so
  // the first call of a test also has to fetch one. Token source and client share the same
  // transport and clock, which lets a test see both kinds of traffic and every wait in one place.
  DriveClientTest()
      : transport_(std::make_shared<corvane::testing::GoogleFakeTransport>(fake_.port())),
        clock_(std::make_shared<corvane::testing::ManualClock>()),
        random_(std::make_shared<corvane::testing::ScriptedRandom>()),
        tokens_(std::make_shared<TokenSource>(OAuthClientConfig{fake_.options().client_id, std::nullopt},
                                              fake_.issue_refresh_token(), transport_, clock_)),
        drive_(transport_, tokens_, clock_, random_) {}

  // Counts the requests made to the token endpoint so far; a difference between two readings is
  // the number of refreshes in between.
  std::size_t token_posts() const { return fake_.requests_to(GoogleEndpoint::token).size(); }

  // Members are built in this order, and the order matters: the transport needs the fake's port,
  // the token source needs the transport and clock, and the client needs them all. Moving fake_
  // down would use it before it exists.
  corvane::testing::GoogleFake fake_;
  std::shared_ptr<corvane::testing::GoogleFakeTransport> transport_;
  std::shared_ptr<corvane::testing::ManualClock> clock_;
  std::shared_ptr<corvane::testing::ScriptedRandom> random_;
  std::shared_ptr<TokenSource> tokens_;
  DriveClient drive_;
};

TEST_F(DriveClientTest, RetriesWhatIsWorthRetrying) {
  ASSERT_TRUE(drive_.list(std::nullopt).has_value());  // warms the token cache
  const std::size_t warm_posts = token_posts();

  // An access token Google forgot: one forced refresh, no attempt used.
  fake_.expire_access_tokens();
  ASSERT_TRUE(drive_.list(std::nullopt).has_value());
  EXPECT_EQ(token_posts(), warm_posts + 1);
  EXPECT_TRUE(clock_->sleeps().empty());

  // 401 even after the refresh: signed out.
  fake_.fail_times(GoogleEndpoint::list, 2, GoogleFault::status_only(401));
  // Two faults are needed: the first 401 triggers the forced refresh, the second answers the
  // repeated request. With only one, the call would succeed like the one before it.
  auto refused = drive_.list(std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "Google no longer accepts this sign-in; sign in again");
  EXPECT_EQ(drive_error_to_status(refused.error()).code, SyncErrorCode::sign_in_expired);

  // Six 503 answers: five growing waits with jitter, then Drive's message.
  GoogleFault busy = GoogleFault::status_only(503);
  busy.message = "Backend Error";
  // Six faults cover the first try and its five repeats, so none is left over for the next step.
  fake_.fail_times(GoogleEndpoint::list, 6, busy);
  auto failed = drive_.list(std::nullopt);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(drive_error_to_status(failed.error()).message,
            "Google Drive problem: Google Drive answered 503: Backend Error");
  // The list holds only the waits of the 503 run, because neither of the 401 cases slept. There is
  // no sixth entry, since nothing is waited for after the last try.
  const auto sleeps = clock_->sleeps();
  ASSERT_EQ(sleeps.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // The base doubles from 1000 ms to 16000 ms. For i = 2 it is 4000, so the wait must lie
    // between 4045 and 4122 ms, jitter included.
    const auto base = 1000 << i;
    EXPECT_GE(sleeps[i].count(), base + 45) << i;
    EXPECT_LE(sleeps[i].count(), base + 122) << i;
  }

  // Six dropped connections: offline.
  fake_.fail_times(GoogleEndpoint::list, 6, GoogleFault{.drop = true});
  auto offline = drive_.list(std::nullopt);
  ASSERT_FALSE(offline.has_value());
  EXPECT_EQ(offline.error().kind, DriveError::Kind::offline);
  EXPECT_EQ(drive_error_to_status(offline.error()).message, "You're offline. Corvane will try again.");
}

TEST_F(DriveClientTest, HonoursRetryAfterUpToAMinute) {
  // A plain number of seconds is obeyed, capped at 60000 ms, with surrounding blanks and a plus
  // sign tolerated. A date, a number too large for 64 bits and a negative one are ignored, and the
  // wait falls back to the first backoff step of 1000 ms plus 45 to 122 ms of jitter.
  const struct {
    const char* header;
    std::int64_t min_ms;
    std::int64_t max_ms;
  } cases[] = {
      {"120", 60'000, 60'000},
      {"3", 3'000, 3'000},
      {" +7 ", 7'000, 7'000},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 1'045, 1'122},
      {"99999999999999999999", 1'045, 1'122},
      {"-3", 1'045, 1'122},
  };
  for (const auto& c : cases) {
    GoogleFault limited = GoogleFault::status_only(429);
    limited.retry_after = c.header;
    fake_.fail(GoogleEndpoint::list, limited);
    // The clock keeps the waits of earlier rows, so each row checks that exactly one was added.
    // The fallback range stays the same for the last three rows because the backoff starts over
    // with each call.
    const std::size_t before = clock_->sleeps().size();
    ASSERT_TRUE(drive_.list(std::nullopt).has_value()) << c.header;
    const auto sleeps = clock_->sleeps();
    ASSERT_EQ(sleeps.size(), before + 1) << c.header;
    EXPECT_GE(sleeps.back().count(), c.min_ms) << c.header;
    EXPECT_LE(sleeps.back().count(), c.max_ms) << c.header;
  }
}

TEST_F(DriveClientTest, TellsDrivesForbiddenReasonsApart) {
  // Drive uses 403 for several problems, so the reason in the body decides. This one is treated as
  // a rate limit and retried after one wait; the two below end the call at once.
  fake_.fail(GoogleEndpoint::list, GoogleFault::status_only(403, "userRateLimitExceeded"));
  EXPECT_TRUE(drive_.list(std::nullopt).has_value());
  EXPECT_EQ(clock_->sleeps().size(), 1u);

  fake_.fail(GoogleEndpoint::list, GoogleFault::status_only(403, "storageQuotaExceeded"));
  auto full = drive_.list(std::nullopt);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(drive_error_to_status(full.error()),
            SyncError(SyncErrorCode::quota_full, "Your Google Drive storage is full."));

  GoogleFault forbidden = GoogleFault::status_only(403, "forbidden");
  forbidden.message = "The user does not have sufficient permissions";
  fake_.fail(GoogleEndpoint::list, forbidden);
  auto refused = drive_.list(std::nullopt);
  ASSERT_FALSE(refused.has_value());
  // A reason without special handling keeps the status and the message from Drive's body.
  EXPECT_EQ(refused.error(), DriveError::http(403, "The user does not have sufficient permissions"));
  EXPECT_EQ(clock_->sleeps().size(), 1u) << "nothing else was retried";
}

TEST_F(DriveClientTest, StoresReadsReplacesAndDeletesFiles) {
  auto created =
      drive_.create("blob-1", {{"vault", "v0123456789abcdef"}, {"corvane", "blob"}, {"corvane", "manifest"}}, "hello");
  ASSERT_TRUE(created.has_value()) << created.error().text();
  EXPECT_EQ(created->name, "blob-1");
  EXPECT_EQ(created->size, 5u);
  EXPECT_EQ(created->property("corvane"), "manifest") << "a repeated key keeps its last value";
  EXPECT_EQ(created->created_ms, 1'714'979'289'500u);

  auto content = drive_.get(created->id);
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->bytes, "hello");
  ASSERT_TRUE(content->etag.has_value());

  ASSERT_TRUE(drive_.update(created->id, "{\"v\":2}", *content->etag).has_value());
  EXPECT_EQ(fake_.file(created->id)->bytes, "{\"v\":2}");
  const auto patch = fake_.requests_to(GoogleEndpoint::update).back();
  EXPECT_EQ(patch.header("If-Match"), content->etag);
  EXPECT_EQ(patch.header("Content-Type"), "application/json");

  // The update above gave the file a new tag, so repeating the old one fails the If-Match
  // condition and is reported as changed, leaving the caller to read again.
  auto stale = drive_.update(created->id, "{}", *content->etag);
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error(), DriveError::changed());

  ASSERT_TRUE(drive_.remove(created->id).has_value());
  EXPECT_TRUE(drive_.remove(created->id).has_value()) << "a file already gone counts as deleted";
  auto gone = drive_.get(created->id);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), DriveError::gone());

  // Taken before the bad ids so that the last check can prove they were refused locally; the 400
  // in the error comes from the client, not from Drive.
  const std::size_t sent = transport_->sends();
  for (std::string_view bad : {"../a", "", "a/b", "a b"}) {
    auto refused = drive_.get(bad);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), DriveError::http(400, "invalid file id"));
    EXPECT_FALSE(drive_.remove(bad).has_value());
    EXPECT_FALSE(drive_.update(bad, "", "\"e\"").has_value());
  }
  // Built from an allowed letter, so only its length can be the reason for the refusal.
  EXPECT_FALSE(drive_.get(std::string(201, 'a')).has_value());
  EXPECT_EQ(transport_->sends(), sent) << "no request for a bad id";
}

TEST_F(DriveClientTest, UploadsSmallFilesInOneRequestAndLargeOnesResumably) {
  // Content of exactly kMultipartLimit bytes still goes in one multipart request; a single byte
  // more switches to the resumable path.
  const std::string at_limit(kMultipartLimit, 'a');
  auto small = drive_.create("small", {{"corvane", "blob"}}, at_limit);
  ASSERT_TRUE(small.has_value()) << small.error().text();
  EXPECT_EQ(fake_.file(small->id)->bytes, at_limit);
  EXPECT_TRUE(fake_.requests_to(GoogleEndpoint::create).back().target.find("uploadType=multipart") !=
              std::string::npos);

  const std::string over(kMultipartLimit + 1, 'b');
  auto large = drive_.create("large", {{"corvane", "blob"}}, over);
  ASSERT_TRUE(large.has_value()) << large.error().text();
  EXPECT_EQ(fake_.file(large->id)->bytes, over);
  const auto start = fake_.requests_to(GoogleEndpoint::create).back();
  EXPECT_TRUE(start.target.find("uploadType=resumable") != std::string::npos);
  EXPECT_EQ(start.header("X-Upload-Content-Length"), std::to_string(over.size()));
  // The resumable path takes two steps: the create request announces the length and opens a
  // session, then one request carries all the bytes.
  EXPECT_EQ(fake_.requests_to(GoogleEndpoint::upload_bytes).size(), 1u);
}

TEST_F(DriveClientTest, DrawsANewBoundaryWhenTheContentHoldsIt) {
  random_->push(std::vector<std::uint8_t>(32, 0x00));  // first boundary: "corvane-AAAA…"
  // The 32 zero bytes are 256 bits, which take 43 base64 characters of six bits without padding,
  // each an A. The script must be queued before the create call draws from it.
  const std::string first_boundary = "corvane-" + std::string(43, 'A');
  const std::string content = "before " + first_boundary + " after";
  auto created = drive_.create("tricky", {}, content);
  ASSERT_TRUE(created.has_value()) << created.error().text();
  EXPECT_EQ(fake_.file(created->id)->bytes, content);
  const auto type = fake_.requests_to(GoogleEndpoint::create).back().header("Content-Type").value();
  EXPECT_NE(type, "multipart/related; boundary=" + first_boundary);
}

TEST_F(DriveClientTest, ResumableUploadsNeedASessionOnAnAllowedHost) {
  // Only content over the limit takes the resumable path, where the Location header of the first
  // answer is used.
  const std::string over(kMultipartLimit + 1, 'c');
  GoogleFault no_location;
  // With an empty header list the answer succeeds but names no session, so the error carries
  // status 200.
  no_location.extra_headers = corvane::testing::HeaderList{};
  fake_.fail(GoogleEndpoint::create, no_location);
  auto missing = drive_.create("x", {}, over);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), DriveError::http(200, "no upload session"));

  GoogleFault elsewhere;
  elsewhere.extra_headers = corvane::testing::HeaderList{{"Location", "https://evil.example/upload?id=1"}};
  fake_.fail(GoogleEndpoint::create, elsewhere);
  auto blocked = drive_.create("x", {}, over);
  ASSERT_FALSE(blocked.has_value());
  // Status 0 stands for a request that was never sent, as opposed to one the server turned down.
  EXPECT_EQ(blocked.error(), DriveError::http(0, "blocked request: https://evil.example/upload?id=1"));
  EXPECT_TRUE(fake_.requests_to(GoogleEndpoint::upload_bytes).empty()) << "no PUT left the machine";
}

TEST_F(DriveClientTest, ACreateCommittedBeforeTheConnectionDroppedIsMadeTwice) {
  GoogleFault lost;
  lost.drop_after_commit = true;
  fake_.fail(GoogleEndpoint::create, lost);
  ASSERT_TRUE(drive_.create("blob", {{"corvane", "blob"}}, "x").has_value());
  // The client cannot tell a lost answer from a lost request, so it sends the create again and
  // both copies stay. Callers must expect duplicates with the same name.
  EXPECT_EQ(fake_.files().size(), 2u);
}

TEST_F(DriveClientTest, ListsEveryPageAndSkipsWhatIsNotAFile) {
  for (int i = 0; i < 5; ++i) fake_.add_file("f" + std::to_string(i), {{"vault", "v0123456789abcdef"}}, "x");
  fake_.add_file("other", {{"vault", "vfedcba9876543210"}}, "y");
  fake_.add_raw_list_entry(R"({"name":"no id"})");
  fake_.add_raw_list_entry(R"({"id":")" + std::string(201, 'a') + R"("})");
  fake_.add_raw_list_entry(R"({"id":"a/b"})");
  // This entry has a usable id, so it is kept, but its numeric size becomes 0 and its numeric
  // property is dropped.
  fake_.add_raw_list_entry(R"({"id":"ok-1","size":42,"appProperties":{"n":1,"s":"t"}})");
  fake_.set_page_size(2);

  auto all = drive_.list(std::nullopt);
  ASSERT_TRUE(all.has_value()) << all.error().text();
  // Five files, the one from the other vault and ok-1 make seven; the three entries with a
  // missing, overlong or malformed id are skipped without failing the listing.
  ASSERT_EQ(all->size(), 7u);
  const DriveFile& raw = all->front();
  EXPECT_EQ(raw.id, "ok-1");
  EXPECT_EQ(raw.size, 0u) << "a size sent as a number";
  EXPECT_EQ(raw.app_properties, (std::vector<std::pair<std::string, std::string>>{{"s", "t"}}));
  EXPECT_EQ(fake_.requests_to(GoogleEndpoint::list).size(), 3u);

  auto vault = drive_.list("vfedcba9876543210");
  ASSERT_TRUE(vault.has_value());
  ASSERT_EQ(vault->size(), 2u) << "the raw entries come first on every first page";
  EXPECT_EQ(vault->back().name, "other");

  // The quote in this text would close the quoted value in the search and add a condition of its
  // own, so the call fails instead.
  auto injected = drive_.list("v' or name contains '");
  ASSERT_FALSE(injected.has_value()) << "only vault ids reach Drive's query";
}

TEST(DriveFiles, ReadFieldsAsDriveSendsThem) {
  // Only UTC times ending in Z are read, and fractions are cut to milliseconds, so .123456 gives
  // 123. Anything else yields 0, which is also the value of the epoch itself, so 0 cannot be told
  // apart from an unreadable time.
  const struct {
    const char* time;
    std::uint64_t ms;
  } times[] = {
      {"2024-05-06T07:08:09.5Z", 1'714'979'289'500},
      {"2024-05-06T07:08:09.123456Z", 1'714'979'289'123},
      {"2024-05-06T07:08:09Z", 1'714'979'289'000},
      {"1970-01-01T00:00:00Z", 0},
      {"2024-05-06T07:08:09+01:00", 0},
      {"2024-05-06T07:08:09", 0},
      {"1969-12-31T23:59:59Z", 0},
      {"2024-13-06T07:08:09Z", 0},
      {"2024-05-06T24:08:09Z", 0},
      {"2024-05-06 07:08:09Z", 0},
      {"2024-05-06T07:08:09.xZ", 0},
  };
  for (const auto& t : times) EXPECT_EQ(parse_created_time(t.time), t.ms) << t.time;

  // Sizes count only as decimal strings. A bad or overflowing size gives 0 but does not reject the
  // file, which is why the loop can dereference the result; a bad id does reject it.
  const struct {
    const char* json;
    std::uint64_t size;
  } sizes[] = {{R"({"id":"a","size":"42"})", 42}, {R"({"id":"a","size":"+42"})", 42},
               {R"({"id":"a","size":42})", 0},    {R"({"id":"a","size":"-1"})", 0},
               {R"({"id":"a","size":"4x"})", 0},  {R"({"id":"a","size":"99999999999999999999"})", 0}};
  for (const auto& s : sizes) EXPECT_EQ(parse_drive_file(JsonValue::parse(s.json))->size, s.size) << s.json;
  EXPECT_EQ(parse_drive_file(JsonValue::parse(R"({"id":5})")), std::nullopt);
  EXPECT_EQ(parse_drive_file(JsonValue::parse(R"([])")), std::nullopt);

  EXPECT_EQ(drive_error_message(R"({"error":{"message":"Rate Limit Exceeded"}})"), "Rate Limit Exceeded");
  // A body that is not JSON serves as the message itself, cut to 160 characters.
  EXPECT_EQ(drive_error_message(std::string(300, 'x')), std::string(160, 'x'));
  // A byte that is not valid UTF-8 is replaced by U+FFFD, three bytes long, so the message can be
  // shown as text.
  EXPECT_EQ(drive_error_message("\xff"
                                "ok"),
            "\xEF\xBF\xBDok");
  EXPECT_EQ(drive_error_reason(R"({"error":{"errors":[{"reason":"forbidden"}]}})"), "forbidden");
  EXPECT_EQ(drive_error_reason("not json"), "");
  // Keys come out sorted at both levels, whatever order the properties were given in, which makes
  // an exact text comparison possible.
  EXPECT_EQ(build_upload_metadata("n", {{"vault", "v1"}, {"corvane", "blob"}}),
            R"({"appProperties":{"corvane":"blob","vault":"v1"},"name":"n","parents":["appDataFolder"]})");
}

}  // namespace
}  // namespace corvane::sync
