/*
 * Keeps secrets in a mutex-guarded map, so a service thread and the test body can use one store at
 * the same time. Each interface operation takes the lock and consults its own atomic switch, which
 * a test may flip without the lock. peek() goes past the switches to show what is really stored.
 */
#pragma once

// A SecretStore in memory for tests of its callers, with the platform store's
// size limit and switches that make each operation fail.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sync/secret_store.hpp"

namespace corvane::testing {

class MemorySecretStore final : public sync::SecretStore {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override {
    std::lock_guard lock(mutex_);
    if (fail_reads) return std::unexpected(std::string("keyring locked"));
    auto found = secrets_.find(std::string(key));
    // A missing key is a success holding nullopt, which callers can tell from the error of a
    // failed read.
    if (found == secrets_.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }

  std::expected<void, std::string> write(std::string_view key, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    // Checked before the switch, so an oversized secret reports its size even while writes are set
    // to fail. Exactly kMaxSecretBytes is accepted.
    if (secret.size() > sync::kMaxSecretBytes)
      return std::unexpected(std::string("secret too large for the Secret Service"));
    if (fail_writes) return std::unexpected(std::string("keyring locked"));
    secrets_[std::string(key)] = std::string(secret);
    return {};
  }

  std::expected<void, std::string> remove(std::string_view key) override {
    std::lock_guard lock(mutex_);
    if (fail_removes) return std::unexpected(std::string("keyring locked"));
    // Removing a key that is not there succeeds as well.
    secrets_.erase(std::string(key));
    return {};
  }

  std::optional<std::string> peek(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = secrets_.find(key);
    return found == secrets_.end() ? std::nullopt : std::optional<std::string>(found->second);
  }

  std::atomic<bool> fail_reads = false;
  std::atomic<bool> fail_writes = false;
  std::atomic<bool> fail_removes = false;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace corvane::testing
