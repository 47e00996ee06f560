#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace corvane::sync {

/// One local file's last computed digest, trusted while size and time match.
struct HashCacheEntry {
  std::uint64_t size = 0;
  std::int64_t mtime_us = 0;
  std::string sha256;

  bool operator==(const HashCacheEntry&) const = default;
};

/// What this device keeps about a synced vault between runs: its cloud
/// identity, the content both sides last agreed on per path, and the hash cache.
struct VaultSyncState {
  std::string sync_vault_id;
  std::string name;
  std::map<std::string, std::string> base;
  std::map<std::string, HashCacheEntry> hashes;

  bool operator==(const VaultSyncState&) const = default;
};

}  // namespace corvane::sync
