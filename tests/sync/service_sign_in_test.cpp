#include "sync/service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fake_clock.hpp"
#include "support/google_fake.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_dir.hpp"

namespace corvane::sync {
namespace {

using corvane::testing::GoogleEndpoint;

// Connects one service to the fakes. Tests may sign in repeatedly on the same service, which is
// how a change of account is played out.
class SignInTest : public ::testing::Test {
 protected:
  // The initializers read fake_ and data_, which works because both are declared before service_.
  // The transport factory captures this and asks for the port on each call. The spaces around the
  // device name are there to be trimmed: the status later reports "Lab".
  SignInTest()
      : secrets_(std::make_shared<corvane::testing::MemorySecretStore>()),
        clock_(std::make_shared<corvane::testing::ManualClock>()),
        service_(
            data_.path(), OAuthClientConfig{fake_.options().client_id, std::nullopt}, secrets_,
            [this] { return std::make_shared<corvane::testing::GoogleFakeTransport>(fake_.port()); }, " Lab ", clock_,
            system_random()) {}

  // Binds a new listener for each attempt, since the browser object takes it over. The shared
  // pointer has a deleter that does nothing, because the caller owns the opener and inspects it
  // after the sign-in.
  std::expected<AccountStatus, SyncError> sign_in(corvane::testing::FakeBrowser& opener) {
    auto listener = bind_loopback();
    EXPECT_TRUE(listener.has_value());
    LoopbackBrowser browser(std::shared_ptr<LinkOpener>(&opener, [](LinkOpener*) {}), std::move(*listener),
                            system_clock());
    return service_.sign_in(browser);
  }
  std::expected<AccountStatus, SyncError> sign_in() {
    corvane::testing::FakeBrowser opener(fake_.port());
    return sign_in(opener);
  }
  // Stands in for a vault that was synced earlier, so that a test can see whether account changes
  // delete its record.
  void put_record(std::string_view id) const {
    VaultRecord record;
    record.enabled = true;
    ASSERT_TRUE(save_vault_record(service_.state_folder(), id, record).has_value());
  }
  bool has_record(std::string_view id) const {
    return std::filesystem::exists(service_.state_folder() / vault_record_file_name(id));
  }

  // The order of these members matters: the service is built from the ones above it, and is
  // destroyed before them.
  corvane::testing::GoogleFake fake_;
  corvane::testing::TempDir data_;
  std::shared_ptr<corvane::testing::MemorySecretStore> secrets_;
  std::shared_ptr<corvane::testing::ManualClock> clock_;
  SyncService service_;
};

// Follows a single sign-in from the opened address to the first Drive call, checking at each stage
// what is sent and what is kept.
TEST_F(SignInTest, SignsInThroughTheBrowserAndKeepsTheTokenOnlyInTheSecureStore) {
  corvane::testing::FakeBrowser opener(fake_.port());
  // Browsers ask for an icon on their own. This request reaches the listener ahead of the real
  // redirect and must not end the wait.
  opener.send_first("GET /favicon.ico HTTP/1.1\r\n\r\n");
  auto status = sign_in(opener);
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(*status, (AccountStatus{true, true, "person@example.com", "Lab"}));
  EXPECT_EQ(*write_compact_json(to_json(*status)),
            R"({"configured":true,"signedIn":true,"email":"person@example.com","deviceName":"Lab"})");

  // The nine authorization parameters, in order, with a verifier that the fake
  // checked against the challenge at the exchange.
  const std::string url = opener.opened().at(0);
  ASSERT_TRUE(url.starts_with("https://accounts.google.com/o/oauth2/v2/auth?"));
  const std::string query = url.substr(url.find('?') + 1);
  std::vector<std::string> keys;
  for (std::size_t start = 0; start < query.size();) {
    // The last parameter has no '&' after it, so find returns npos and min turns that into the
    // query's length. For "a=1&b=2" the ends are 3 and 7, and start then becomes 8, which ends the
    // loop.
    const auto end = std::min(query.find('&', start), query.size());
    keys.push_back(query.substr(start, query.find('=', start) - start));
    start = end + 1;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                            "code_challenge_method", "state", "access_type", "prompt"}));
  EXPECT_EQ(query_value(query, "prompt"), "consent select_account");
  for (const char* key : {"code_challenge", "state"}) {
    const std::string value = query_value(query, key).value();
    // 32 bytes are 256 bits, and at 6 bits a character that makes 43 base64url characters without
    // padding.
    EXPECT_EQ(value.size(), 43u);
    EXPECT_EQ(value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
  }

  const auto exchange = fake_.requests_to(GoogleEndpoint::token).at(0);
  std::vector<std::string> form_keys;
  for (const auto& piece : {"client_id=", "&code=", "&code_verifier=", "&grant_type=authorization_code",
                            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A"}) {
    // Records where each piece begins in the body, so rising positions show that the fields were
    // sent in this order.
    form_keys.push_back(std::to_string(exchange.body.find(piece)));
  }
  // The positions are held as text and must be compared as numbers, since "9" sorts after "10" as
  // text.
  EXPECT_TRUE(std::is_sorted(form_keys.begin(), form_keys.end(),
                             [](auto& a, auto& b) { return std::stoul(a) < std::stoul(b); }));
  // The client identifies itself in the form body, so no credentials go in a header.
  EXPECT_EQ(exchange.header("Authorization"), std::nullopt);
  EXPECT_EQ(query_value(exchange.body, "code_verifier")->size(), 43u);

  const auto answers = opener.listener_answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].starts_with("HTTP/1.1 404 ")) << "the icon request, and the wait went on";
  EXPECT_TRUE(answers[1].starts_with("HTTP/1.1 200 "));

  const std::string refresh_token = secrets_->peek("google-refresh-token").value();
  EXPECT_TRUE(fake_.refresh_tokens().contains(refresh_token));
  // Searches the contents of all regular files under the data folder, so a token written to an
  // unexpected file is found too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data_.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(refresh_token), std::string::npos) << entry.path();
  }
  EXPECT_EQ(read_account(service_.state_folder()), (Account{"person@example.com"}));

  // The token source from the sign-in serves Drive without another refresh.
  auto tokens = service_.access_token();
  ASSERT_TRUE(tokens.has_value());
  ASSERT_TRUE(service_.drive_client(*tokens)->list(std::nullopt).has_value());
  // The code exchange is still the only token request, so the listing used the access token that
  // came with it.
  EXPECT_EQ(fake_.requests_to(GoogleEndpoint::token).size(), 1u);
}

// Records are dropped or kept by comparing the new email with the one recorded at the previous
// sign-in, so the order of the sign-ins below matters.
TEST_F(SignInTest, AnotherAccountDropsTheVaultRecordsAndTheSameKeepsThem) {
  ASSERT_TRUE(sign_in().has_value());
  put_record("v0123456789abcdef");
  ASSERT_TRUE(sign_in().has_value());
  EXPECT_TRUE(has_record("v0123456789abcdef")) << "same account";

  fake_.set_email("other@example.com");
  auto other = sign_in();
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->email, "other@example.com");
  EXPECT_FALSE(has_record("v0123456789abcdef"));

  put_record("v0123456789abcdef");
  fake_.set_email(std::nullopt);
  auto anonymous = sign_in();
  ASSERT_TRUE(anonymous.has_value());
  EXPECT_EQ(anonymous->email, std::nullopt);
  EXPECT_FALSE(has_record("v0123456789abcdef")) << "an answer without email is another account";

  put_record("v0123456789abcdef");
  // The previous sign-in recorded no email, so there is no mismatch to act on and the record
  // stays.
  ASSERT_TRUE(sign_in().has_value());
  EXPECT_TRUE(has_record("v0123456789abcdef")) << "no email was recorded to compare with";
}

TEST_F(SignInTest, SignInFailuresLeaveNothingBehind) {
  const struct {
    // Runs inside the loop after the resets, so each case changes only its own switch.
    std::function<void()> arrange;
    SyncError expected;
  } cases[] = {
      {[this] { fake_.set_authorization_error("access_denied"); },
       {SyncErrorCode::remote, "Google did not grant access (access_denied)"}},
      {[this] { fake_.set_granted_scope("openid email"); },
       {SyncErrorCode::remote, "Google did not grant access (Google Drive app data access was not granted)"}},
      {[this] { fake_.set_issue_refresh_token(false); },
       {SyncErrorCode::remote, "Unexpected sign-in response: Google returned no refresh token"}},
      {[this] { fake_.set_token_body("not json"); },
       {SyncErrorCode::remote, "Unexpected sign-in response: token response is not JSON"}},
      {[this] { fake_.fail(GoogleEndpoint::token, {.drop = true}); },
       {SyncErrorCode::offline, "Can't reach Google. Check your connection."}},
  };
  for (const auto& c : cases) {
    // Clears what the previous case set. Otherwise a denied authorization, for example, would hide
    // the scope error expected next.
    fake_.set_authorization_error(std::nullopt);
    fake_.set_granted_scope(std::nullopt);
    fake_.set_issue_refresh_token(true);
    fake_.set_token_body(std::nullopt);
    c.arrange();
    auto failed = sign_in();
    ASSERT_FALSE(failed.has_value()) << c.expected.message;
    EXPECT_EQ(failed.error(), c.expected);
    // Some cases fail only after Google has answered the exchange, so this shows that the answer
    // is checked before anything is saved.
    EXPECT_EQ(secrets_->peek("google-refresh-token"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(service_.state_folder() / "account.json"));
  }

  corvane::testing::FakeBrowser broken(fake_.port());
  // Here the failure comes before any request to Google, and the opener's own text has to reach
  // the user in the message.
  broken.set_open_failure("no browser installed");
  auto not_opened = sign_in(broken);
  ASSERT_FALSE(not_opened.has_value());
  EXPECT_EQ(not_opened.error(), local_error("Couldn't open the browser: no browser installed"));
}

// Breaks writing, reading and removing in turn. Each error must carry the store's text after a
// sentence that says which step failed.
TEST_F(SignInTest, ASecureStoreThatFailsIsToldWithItsText) {
  // Google grants access here, yet the sign-in as a whole fails because the token can't be kept.
  secrets_->fail_writes = true;
  auto unsaved = sign_in();
  ASSERT_FALSE(unsaved.has_value());
  EXPECT_EQ(unsaved.error(), local_error("Couldn't save the sign-in securely: keyring locked"));
  secrets_->fail_writes = false;
  ASSERT_TRUE(sign_in().has_value());

  secrets_->fail_reads = true;
  // The status has no place for an error, so an unreadable store shows as signed out.
  EXPECT_FALSE(service_.account_status().signed_in);
  // Drops the token source held since the sign-in, so the next call has to go to the store and
  // meets the read failure. Removing works while reads fail.
  ASSERT_TRUE(service_.forget_sign_in().has_value());
  auto unreadable = service_.access_token();
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error(), local_error("Couldn't read the secure credential store: keyring locked"));
  secrets_->fail_reads = false;

  // The earlier forget_sign_in removed the token, so a new sign-in is needed before a failed
  // removal can be tried.
  ASSERT_TRUE(sign_in().has_value());
  secrets_->fail_removes = true;
  auto kept = service_.forget_sign_in();
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error(), local_error("Couldn't remove the sign-in from this device: keyring locked"));
}

TEST_F(SignInTest, SignOutRevokesWhenItCanAndForgetsAlways) {
  ASSERT_TRUE(sign_in().has_value());
  // Copied before the sign-out, which deletes it from the store. The comparison below shows that
  // the refresh token is the one revoked.
  const std::string first = secrets_->peek("google-refresh-token").value();
  put_record("v0123456789abcdef");
  ASSERT_TRUE(service_.sign_out().has_value());
  EXPECT_EQ(fake_.revoked_tokens(), std::vector<std::string>{first});
  EXPECT_EQ(secrets_->peek("google-refresh-token"), std::nullopt);
  EXPECT_FALSE(has_record("v0123456789abcdef"));
  EXPECT_FALSE(std::filesystem::exists(service_.state_folder() / "account.json"));
  // Signing out clears the account but not the setup: the service is still configured and keeps
  // its device name.
  EXPECT_EQ(service_.account_status(), (AccountStatus{true, false, std::nullopt, "Lab"}));

  // Offline: Google cannot be told, the device forgets all the same.
  ASSERT_TRUE(sign_in().has_value());
  put_record("v0123456789abcdef");
  // Drops up to three revoke requests in a row, so a repeated attempt within that number fails as
  // well.
  fake_.fail_times(GoogleEndpoint::revoke, 3, {.drop = true});
  ASSERT_TRUE(service_.sign_out().has_value());
  EXPECT_EQ(secrets_->peek("google-refresh-token"), std::nullopt);
  EXPECT_FALSE(has_record("v0123456789abcdef"));
  EXPECT_FALSE(std::filesystem::exists(service_.state_folder() / "account.json"));
}

TEST_F(SignInTest, AGrantGoogleNoLongerAcceptsFailsDriveCallsAsExpired) {
  ASSERT_TRUE(sign_in().has_value());
  // Both steps are needed. With only the refresh token invalid, the access token from the sign-in
  // would still work, and with only the access token expired, a refresh would replace it.
  fake_.invalidate_refresh_tokens();
  fake_.expire_access_tokens();
  // Getting the token source succeeds even now, because the refused refresh comes to light only
  // when a Drive call needs a token.
  auto tokens = service_.access_token();
  ASSERT_TRUE(tokens.has_value());
  auto listed = service_.drive_client(*tokens)->list(std::nullopt);
  ASSERT_FALSE(listed.has_value());
  // The Drive error has to be mapped to its own code, so that callers can tell an ended grant from
  // other remote failures.
  EXPECT_EQ(drive_error_to_status(listed.error()).code, SyncErrorCode::sign_in_expired);
}

// Without client settings the service must refuse before it opens a browser or builds a transport.
TEST(SignInWithoutSettings, EverythingThatNeedsGoogleIsNotConfigured) {
  corvane::testing::TempDir data;
  auto secrets = std::make_shared<corvane::testing::MemorySecretStore>();
  // A token is already stored, so the refusals below can't be put down to a missing sign-in.
  ASSERT_TRUE(secrets->write("google-refresh-token", "rt").has_value());
  int transports = 0;
  SyncService service(
      data.path(), std::nullopt, secrets,
      [&] {
        // Counts the factory calls, so the test can show that no transport was ever requested.
        ++transports;
        return std::shared_ptr<HttpTransport>(make_sync_transport());
      },
      "", std::make_shared<corvane::testing::ManualClock>(), system_random());

  const SyncError not_configured(SyncErrorCode::not_configured, "Sync isn't set up in this build");
  auto listener = bind_loopback();
  ASSERT_TRUE(listener.has_value());
  // The port is never contacted, since the service refuses before it asks the opener to open
  // anything.
  corvane::testing::FakeBrowser opener(1);
  LoopbackBrowser browser(std::shared_ptr<LinkOpener>(&opener, [](LinkOpener*) {}), std::move(*listener),
                          system_clock());
  EXPECT_EQ(service.sign_in(browser).error(), not_configured);
  EXPECT_EQ(service.access_token().error(), not_configured);
  EXPECT_TRUE(opener.opened().empty());
  EXPECT_EQ(transports, 0);
  const AccountStatus status = service.account_status();
  EXPECT_FALSE(status.configured);
  EXPECT_EQ(status.device_name, "This device");
}

}  // namespace
}  // namespace corvane::sync
