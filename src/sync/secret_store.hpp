#pragma once

// The one secret the program holds, the sync account's refresh token, lives
// only in the desktop's secure credential store. SecretStore is the small
// interface sync uses for it; on Linux it is the Secret Service (libsecret,
// in secret_store_libsecret.cpp). There is no fallback to a file.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::sync {

/// Read, write and delete of a named secret. Every failure is a text. Shared
/// between threads; implementations keep no state between calls.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  /// The secret under `key`, or none when nothing is stored under it.
  virtual std::expected<std::optional<std::string>, std::string> read(std::string_view key) = 0;
  /// Creates or replaces the secret under `key`.
  virtual std::expected<void, std::string> write(std::string_view key, std::string_view secret) = 0;
  /// Deletes the secret under `key`; succeeds when there is none.
  virtual std::expected<void, std::string> remove(std::string_view key) = 0;
};

/// The largest secret the store accepts, in bytes.
inline constexpr std::size_t kMaxSecretBytes = 2560;

/// The service name sync's store is made with.
inline constexpr std::string_view kSyncSecretService = "sync";

/// The name a secret is stored under: "Corvane/<service>/<key>".
std::string secret_target(std::string_view service, std::string_view key);

/// The platform's store: the Secret Service's default collection, items
/// identified by their target and the user "Corvane". Construction cannot fail;
/// a missing Secret Service makes every operation fail with its text.
std::shared_ptr<SecretStore> make_platform_secret_store(std::string service_name);

}  // namespace corvane::sync
