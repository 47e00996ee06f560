// Runs inside its own D-Bus session with an unlocked keyring (see
// tests/support/with_keyring.sh), except NoSecretService, which runs without
// a reachable bus.

#include "sync/secret_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "support/memory_secret_store.hpp"
#include "support/temp_dir.hpp"

namespace corvane::sync {
namespace {

// The keyring test spells this key out again inside its target strings, so the two must change
// together.
constexpr std::string_view kKey = "google-refresh-token";

// The name becomes the last part of the test name, and the factory runs anew for each test.
struct StoreKind {
  const char* name;
  std::function<std::shared_ptr<SecretStore>()> make;
};

// Holds the in-memory store to the same behaviour as the keyring, so tests that use the in-memory
// one rely on rules that the real one also meets.
class SecretStoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    store_ = GetParam().make();
    // Keyring items outlive a store object and even an aborted run, so the key is cleared before
    // each test as well as after it.
    ASSERT_TRUE(store_->remove(kKey).has_value());
  }
  // The result is dropped on purpose: the next SetUp removes the key again and does check the
  // result.
  void TearDown() override { (void)store_->remove(kKey); }
  std::shared_ptr<SecretStore> store_;
};

TEST_P(SecretStoreContract, AnUnwrittenKeyReadsNoneAndDeletesFine) {
  auto read = store_->read("never-written");
  ASSERT_TRUE(read.has_value()) << read.error();
  // A missing key is a successful read that holds no value. The outer result reports whether the
  // store worked, the inner optional whether the key exists.
  EXPECT_EQ(*read, std::nullopt);
  EXPECT_TRUE(store_->remove("never-written").has_value());
}

TEST_P(SecretStoreContract, StoresUpToTheLimitAndReplaces) {
  const std::string largest(kMaxSecretBytes, 'r');
  ASSERT_TRUE(store_->write(kKey, largest).has_value());
  EXPECT_EQ(store_->read(kKey).value(), largest);

  // The limit itself is allowed and one byte more is refused. The read afterwards shows that the
  // refusal leaves the stored value alone.
  auto refused = store_->write(kKey, std::string(kMaxSecretBytes + 1, 'x'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "secret too large for the Secret Service");
  EXPECT_EQ(store_->read(kKey).value(), largest) << "the old value stays";

  // The accented letter takes two bytes in UTF-8, so this also shows that non-ASCII text comes
  // back unchanged.
  ASSERT_TRUE(store_->write(kKey, "second \u00e9").has_value());
  EXPECT_EQ(store_->read(kKey).value(), "second \u00e9");
  ASSERT_TRUE(store_->remove(kKey).has_value());
  EXPECT_EQ(store_->read(kKey).value(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SecretStoreContract,
    ::testing::Values(StoreKind{"memory", [] { return std::make_shared<testing::MemorySecretStore>(); }},
                      StoreKind{"keyring", [] { return make_platform_secret_store(std::string(kSyncSecretService)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyringSecretStore, StoresUnderTheTargetAndUser) {
  // The service name given here becomes the middle part of the target,
  // "Corvane/sync/google-refresh-token".
  auto store = make_platform_secret_store("sync");
  ASSERT_TRUE(store->write(kKey, "token-1").has_value());
  // Another program looking for the target and user finds the item.
  const SecretSchema schema = {"app.corvane.desktop.Credential",
                               SECRET_SCHEMA_NONE,
                               {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                               0,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr};
  // GLib expects the error pointer to be null before a call and sets it only on failure.
  GError* error = nullptr;
  // The attribute list must end with a null pointer. A lookup that matches nothing returns null
  // without an error, so both results are checked.
  gchar* found = secret_password_lookup_sync(&schema, nullptr, &error, "target", "Corvane/sync/google-refresh-token",
                                             "user", "Corvane", nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "token-1");
  // The caller owns the returned string, and libsecret's own function has to free it.
  secret_password_free(found);

  // The same target written by another program with bytes that are not UTF-8.
  SecretValue* bad = secret_value_new("\xff\xfe", 2, "application/octet-stream");
  // Matching attributes make this replace the stored item instead of adding a second one. The
  // bytes 0xff and 0xfe can't occur in UTF-8, so the store's next read has to reject them.
  ASSERT_TRUE(secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "other", bad, nullptr, &error,
                                                "target", "Corvane/sync/google-refresh-token", "user", "Corvane",
                                                nullptr));
  // Storing doesn't take over the caller's reference, so the test releases its own.
  secret_value_unref(bad);
  auto read = store->read(kKey);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "the Secret Service returned an unreadable value");
  // Removal has to work on an unreadable value too, and it leaves no item behind in the keyring.
  EXPECT_TRUE(store->remove(kKey).has_value());
}

TEST(NoSecretService, EveryOperationFailsAndNoFileAppears) {
  // The home, config and data folders all point into this empty folder, and the bus address names
  // a socket that doesn't exist. The variables are set before the store is made, so it can't see
  // the earlier values.
  corvane::testing::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
  ::unsetenv("DISPLAY");

  auto store = make_platform_secret_store("sync");
  auto read = store->read(kKey);
  ASSERT_FALSE(read.has_value());
  // Only the prefix is compared, because the rest is the underlying library's own text.
  EXPECT_TRUE(read.error().starts_with("Secret Service read failed: ")) << read.error();
  auto written = store->write(kKey, "token");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("Secret Service write failed: ")) << written.error();
  auto removed = store->remove(kKey);
  ASSERT_FALSE(removed.has_value());
  EXPECT_TRUE(removed.error().starts_with("Secret Service delete failed: ")) << removed.error();

  // The config and data folders were never created, so even an empty one of them would show that
  // something tried to write there.
  EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "nothing falls back to a file";
}

}  // namespace
}  // namespace corvane::sync
