#pragma once

// A cloud store in memory for sync tests: files with ids, properties, bytes,
// creation times and an entity tag per version. It records every call, can
// fail any one of them, can run a test's hook before a call (to change the
// cloud between two calls of a run), and can leave out entity tags.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/remote_store.hpp"

namespace corvane::testing {

class MemoryRemoteStore final : public sync::RemoteStore {
 public:
  struct Stored {
    sync::DriveFile file;
    std::string bytes;
    std::uint64_t version = 1;
  };

  /// Every file by id.
  std::map<std::string, Stored> files;
  /// Every call in order: "list", "get <id>", "create <name>", "update <id>", "remove <id>".
  std::vector<std::string> calls;
  /// The number of the call (counting from 0) that fails with `failure`.
  std::optional<std::size_t> fail_call;
  sync::DriveError failure = sync::DriveError::offline("network error: connection reset");
  /// Runs before each call with its record, before the failure is checked.
  std::function<void(const std::string& call)> before_call;
  /// Whether `get` answers an entity tag.
  bool send_etags = true;
  /// The creation time given to the next created file; each creation adds 1.
  std::uint64_t next_created_ms = 1'700'000'000'000;

  std::expected<std::vector<sync::DriveFile>, sync::DriveError> list(
      std::optional<std::string_view> vault_id) override {
    if (auto refused = enter("list")) return std::unexpected(*refused);
    std::vector<sync::DriveFile> listed;
    for (const auto& [id, stored] : files) {
      if (!vault_id || stored.file.property("vault") == *vault_id) listed.push_back(stored.file);
    }
    return listed;
  }

  std::expected<sync::RemoteContent, sync::DriveError> get(std::string_view id) override {
    if (auto refused = enter("get " + std::string(id))) return std::unexpected(*refused);
    const auto found = files.find(std::string(id));
    if (found == files.end()) return std::unexpected(sync::DriveError::gone());
    sync::RemoteContent content{found->second.bytes, std::nullopt};
    if (send_etags) content.etag = etag_of(found->second);
    return content;
  }

  std::expected<sync::DriveFile, sync::DriveError> create(std::string_view name,
                                                          const sync::RemoteProperties& properties,
                                                          std::string_view bytes) override {
    if (auto refused = enter("create " + std::string(name))) return std::unexpected(*refused);
    return add(name, properties, bytes);
  }

  std::expected<void, sync::DriveError> update(std::string_view id, std::string_view bytes,
                                               std::string_view expected_etag) override {
    if (auto refused = enter("update " + std::string(id))) return std::unexpected(*refused);
    const auto found = files.find(std::string(id));
    if (found == files.end()) return std::unexpected(sync::DriveError::gone());
    if (etag_of(found->second) != expected_etag) return std::unexpected(sync::DriveError::changed());
    found->second.bytes = std::string(bytes);
    found->second.file.size = bytes.size();
    ++found->second.version;
    return {};
  }

  std::expected<void, sync::DriveError> remove(std::string_view id) override {
    if (auto refused = enter("remove " + std::string(id))) return std::unexpected(*refused);
    files.erase(std::string(id));
    return {};
  }

  /// Adds a file directly, as another device would; answers it.
  sync::DriveFile add(std::string_view name, const sync::RemoteProperties& properties, std::string_view bytes) {
    sync::DriveFile file;
    file.id = "f" + std::to_string(next_id_++);
    file.name = std::string(name);
    file.size = bytes.size();
    file.app_properties = properties;
    file.created_ms = next_created_ms++;
    files[file.id] = Stored{file, std::string(bytes), 1};
    return file;
  }

  /// Changes a file's content as another writer would, giving it a new version.
  void replace(const std::string& id, std::string bytes) {
    Stored& stored = files.at(id);
    stored.bytes = std::move(bytes);
    stored.file.size = stored.bytes.size();
    ++stored.version;
  }

  /// The ids of the files whose `corvane` property is `kind` ("manifest" or "blob").
  std::vector<std::string> ids_of(std::string_view kind) const {
    std::vector<std::string> ids;
    for (const auto& [id, stored] : files) {
      if (stored.file.property("corvane") == kind) ids.push_back(id);
    }
    return ids;
  }

  /// The number of recorded calls that begin with `prefix`.
  std::size_t count_calls(std::string_view prefix) const {
    std::size_t count = 0;
    for (const auto& call : calls) count += call.starts_with(prefix) ? 1 : 0;
    return count;
  }

  /// Whether any call changed the cloud (create, update or remove).
  bool wrote() const { return count_calls("create") + count_calls("update") + count_calls("remove") > 0; }

 private:
  static std::string etag_of(const Stored& stored) { return "\"" + std::to_string(stored.version) + "\""; }

  std::optional<sync::DriveError> enter(std::string call) {
    if (before_call) before_call(call);
    const std::size_t number = calls.size();
    calls.push_back(std::move(call));
    if (fail_call && *fail_call == number) return failure;
    return std::nullopt;
  }

  std::uint64_t next_id_ = 1;
};

}  // namespace corvane::testing
