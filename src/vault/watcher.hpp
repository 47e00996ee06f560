#pragma once

// The watcher of one open vault: it turns the platform's change notifications
// into vault-relative changes, drops what the page must never see (the
// reserved folder, hidden top-level names, node_modules, temporary files of
// atomic writes) and the echoes of the program's own writes, and sends the
// rest to the page as "vault://fs" events of at most 1,000 changes.
//
// A running watcher holds the vault's id, its root paths, the recent-writes
// map and the event sender; never the open vault itself, so closing the vault
// drops the watcher with it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "vault/error.hpp"
#include "vault/paths.hpp"
#include "vault/watch_event.hpp"

namespace corvane {

/// The debounce time of the watcher: a change is sent once its path has been
/// quiet this long.
inline constexpr std::chrono::milliseconds kWatchDebounce{300};
/// How often the watcher looks for settled changes (a quarter of the debounce time).
inline constexpr std::chrono::milliseconds kWatchTick{kWatchDebounce / 4};
/// The most changes one "vault://fs" event carries.
inline constexpr std::size_t kMaxChangesPerEvent = 1000;
/// How long a recorded own write suppresses its echo.
inline constexpr std::chrono::milliseconds kOwnWriteWindow{2500};
/// Recordings beyond this many make the next recording prune the stale ones.
inline constexpr std::size_t kOwnWritePruneThreshold = 512;

/// The event name of change batches.
inline constexpr std::string_view kVaultFsEvent = "vault://fs";

/// One change as the page receives it.
struct FsChange {
  std::string kind;                     // "create", "modify", "delete" or "rename"
  std::string path;                     // vault-relative, "/"-separated
  std::optional<std::string> old_path;  // only for "rename"

  bool operator==(const FsChange&) const = default;
};

/// `{kind, path[, oldPath]}` in this key order.
nlohmann::ordered_json to_json(const FsChange& change);

/// The payload of "vault://fs": `{rootId, events}`.
nlohmann::ordered_json fs_change_batch_json(std::string_view root_id, const std::vector<FsChange>& changes);

/// The map of the vault's own recent writes, shared by the write commands and
/// the watcher. Thread-safe.
class RecentWrites {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RecentWrites(std::function<Clock::time_point()> clock = Clock::now) : clock_(std::move(clock)) {}

  /// Records a write the program made of `path` with the file's new
  /// modification time in microseconds.
  void remember(std::string_view path, std::int64_t mtime_us);
  /// Whether a change of `path` whose file now has `mtime_us` is the echo of a
  /// recorded write younger than the own-write window.
  bool is_own(std::string_view path, std::optional<std::int64_t> mtime_us) const;
  std::size_t size() const;

 private:
  struct Recording {
    Clock::time_point when;
    std::int64_t mtime_us = 0;
  };
  std::function<Clock::time_point()> clock_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Recording> recordings_;
};

using RecentWritesHandle = std::shared_ptr<RecentWrites>;

/// Records a successful write of the page: `mtime_ms` is the written entry's
/// mtimeMs, turned into microseconds as write expectations are.
void remember_own_write(const RecentWritesHandle& writes, std::string_view path, double mtime_ms);

/// How the watcher sends an event to the page: an error text when it could not.
using EventSender =
    std::function<std::expected<void, std::string>(std::string_view event, const nlohmann::ordered_json& payload)>;

/// What a running watcher works with, on its delivery thread.
struct WatchContext {
  std::vector<std::filesystem::path> roots;  // to make paths vault-relative, in this order
  std::filesystem::path watched_root;        // to read modification times
  std::string root_id;
  RecentWritesHandle recent_writes;
  EventSender send;
};

/// The vault-relative form of an absolute path below one of `roots` (the first
/// that matches); "" for a root itself; std::nullopt outside them all. Root
/// components compare as the platform's file systems do; the remainder keeps
/// its own letter case.
std::optional<std::string> to_vault_relative(const std::vector<std::filesystem::path>& roots,
                                             const std::filesystem::path& path, PathCase path_case = kPlatformPathCase);

/// Paths the page never hears about: the root itself, anything whose first
/// segment is a skipped name, and temporary files of atomic writes anywhere.
bool is_ignored_watch_path(std::string_view relative);

/// The change one notification stands for, if any.
std::optional<FsChange> classify_watch_event(const WatchEvent& event, const std::vector<std::filesystem::path>& roots);

/// Whether `change` is ignored or the echo of the program's own write.
bool is_own_write_event(const FsChange& change, const std::filesystem::path& watched_root, const RecentWrites& writes);

/// One delivery of settled notifications: classifies, filters, removes
/// duplicates and sends what is left.
void on_watch_events(const WatchContext& context, const std::vector<WatchEvent>& events);

/// The facility lost track (a queue overflow, a folder it could not watch): the
/// page is asked to reconcile the whole vault.
void on_watch_errors(const WatchContext& context, const std::vector<WatchError>& errors);

/// Sends `changes` in order as events of at most kMaxChangesPerEvent.
void emit_change_batches(const WatchContext& context, const std::vector<FsChange>& changes);

/// A running watcher. Destroying it stops the watch and its delivery thread.
class VaultWatcher {
 public:
  virtual ~VaultWatcher() = default;
};

/// Starts watching `canonical_root` recursively for the vault `root_id`.
/// Errors: IO "Could not start the file watcher: …" or "Could not watch the
/// vault folder: …", without path.
std::expected<std::unique_ptr<VaultWatcher>, VaultError> start_vault_watcher(
    std::string root_id, const std::filesystem::path& canonical_root, RecentWritesHandle recent_writes,
    EventSender send);

}  // namespace corvane
