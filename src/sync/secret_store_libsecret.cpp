// The Secret Service stand-in for the credential vault: the only file that
// sees libsecret.

#include <libsecret/secret.h>

#include <memory>

#include "sync/secret_store.hpp"

namespace corvane::sync {

namespace {

// Read, write and remove all pass these two attributes with the same values. An item written under
// other names or values would no longer be found by the lookup.
constexpr const char* kTargetAttribute = "target";
constexpr const char* kUserAttribute = "user";
constexpr const char* kUserName = "Corvane";
constexpr const char* kContentType = "text/plain";

const SecretSchema* credential_schema() {
  // Static, so the pointer handed to libsecret stays valid after the call. The entry with a null
  // name ends the attribute list. The schema name is part of what libsecret matches, so renaming
  // it would hide secrets already stored.
  static const SecretSchema schema = {"app.corvane.desktop.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {kTargetAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// unique_ptr skips its deleter for null, so the usual case without an error never reaches
// g_error_free.
struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
// Drops the one reference the holder owns; the value is freed with its last reference.
struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Accepts null, which write passes when the store call answers false without setting an error; the
// text is then "unknown error".
std::string describe(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

// Holds only the service name, set once at construction. Each call builds its own target and owns
// its own error and value, so calls share nothing that changes.
class LibsecretStore final : public SecretStore {
 public:
  explicit LibsecretStore(std::string service) : service_(std::move(service)) {}

  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override {
    const std::string target = secret_target(service_, key);
    GError* raw_error = nullptr;
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_password_lookup_binary_sync(credential_schema(), nullptr, &raw_error, kTargetAttribute, target.c_str(),
                                           kUserAttribute, kUserName, nullptr));
    // Takes ownership only after the call has filled raw_error, so each return below frees it.
    std::unique_ptr<GError, ErrorDeleter> error(raw_error);
    if (error) return std::unexpected("Secret Service read failed: " + describe(error.get()));
    // Null without an error means nothing matched. That is a successful answer of none, distinct
    // from a stored empty secret, which comes back as an empty string.
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string secret(bytes == nullptr ? "" : std::string(bytes, length));
    // Callers get text, so bytes that are not valid UTF-8 become an error. With an explicit
    // length, a zero byte inside the value is refused too.
    if (!g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr)) {
      return std::unexpected(std::string("the Secret Service returned an unreadable value"));
    }
    return std::optional<std::string>(std::move(secret));
  }

  std::expected<void, std::string> write(std::string_view key, std::string_view secret) override {
    // The limit is inclusive: 2560 bytes are accepted, 2561 are refused before the Secret Service
    // is contacted.
    if (secret.size() > kMaxSecretBytes) return std::unexpected(std::string("secret too large for the Secret Service"));
    const std::string target = secret_target(service_, key);
    // The length is passed explicitly because a string_view need not end in a zero byte.
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), kContentType));
    GError* raw_error = nullptr;
    // The target serves as both the item's label and its lookup attribute. An item with the same
    // attributes is replaced, so writing a key twice leaves one secret.
    const gboolean stored = secret_password_store_binary_sync(
        credential_schema(), SECRET_COLLECTION_DEFAULT, target.c_str(), value.get(), nullptr, &raw_error,
        kTargetAttribute, target.c_str(), kUserAttribute, kUserName, nullptr);
    std::unique_ptr<GError, ErrorDeleter> error(raw_error);
    if (error || !stored) return std::unexpected("Secret Service write failed: " + describe(error.get()));
    return {};
  }

  std::expected<void, std::string> remove(std::string_view key) override {
    const std::string target = secret_target(service_, key);
    GError* raw_error = nullptr;
    // Answers false without an error when nothing was stored: also success.
    secret_password_clear_sync(credential_schema(), nullptr, &raw_error, kTargetAttribute, target.c_str(),
                               kUserAttribute, kUserName, nullptr);
    std::unique_ptr<GError, ErrorDeleter> error(raw_error);
    // Only the error decides the outcome.
    if (error) return std::unexpected("Secret Service delete failed: " + describe(error.get()));
    return {};
  }

 private:
  std::string service_;
};

}  // namespace

std::shared_ptr<SecretStore> make_platform_secret_store(std::string service_name) {
  return std::make_shared<LibsecretStore>(std::move(service_name));
}

}  // namespace corvane::sync
