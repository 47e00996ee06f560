/*
 * Carries file notifications from the inotify reader to the page. The reader's sinks put events
 * and errors into a debouncer under a shared mutex; a delivery thread takes out the settled ones
 * each tick, releases the mutex, and then classifies, filters and sends them. Classification makes
 * paths vault-relative and reduces the event kinds to four change kinds. Ignored paths and echoes
 * of recorded own writes are dropped, the latter recognised by path, age and modification time. An
 * error skips these filters and becomes one change of the root.
 */
#include "vault/watcher.hpp"

#include <condition_variable>
#include <cstdio>
#include <set>
#include <thread>
#include <tuple>

#include "vault/file_entry.hpp"
#include "vault/file_time.hpp"
#include "vault/paths.hpp"
#include "vault/watch_debouncer.hpp"
#include "vault/watch_inotify.hpp"

namespace corvane {

// ---------------------------------------------------------------------------
// Records

nlohmann::ordered_json to_json(const FsChange& change) {
  nlohmann::ordered_json record = {{"kind", change.kind}, {"path", change.path}};
  if (change.old_path) record["oldPath"] = *change.old_path;
  return record;
}

nlohmann::ordered_json fs_change_batch_json(std::string_view root_id, const std::vector<FsChange>& changes) {
  // Made an array explicitly, so that no changes give [] and not null.
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (const auto& change : changes) events.push_back(to_json(change));
  return {{"rootId", std::string(root_id)}, {"events", std::move(events)}};
}

// ---------------------------------------------------------------------------
// Own writes

void RecentWrites::remember(std::string_view path, std::int64_t mtime_us) {
  // Stale recordings are cleared out only once the map has outgrown its threshold: with 513
  // entries, the next call first erases those at least 2,500 ms old. Younger ones stay, so a burst
  // of writes can push the map past the threshold. A second write to the same path replaces the
  // first.
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  if (recordings_.size() > kOwnWritePruneThreshold) {
    std::erase_if(recordings_, [&](const auto& item) { return now - item.second.when >= kOwnWriteWindow; });
  }
  recordings_.insert_or_assign(std::string(path), Recording{now, mtime_us});
}

// Both age and modification time must match. A write recorded with time 1000 and seen 300 ms later
// with time 1000 is an echo; if another program has changed the file since, the time differs and
// the change goes through. The recording is kept after a match, because one write can cause
// several notifications.
bool RecentWrites::is_own(std::string_view path, std::optional<std::int64_t> mtime_us) const {
  if (!mtime_us) return false;
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  const auto found = recordings_.find(std::string(path));
  if (found == recordings_.end()) return false;
  return now - found->second.when < kOwnWriteWindow && found->second.mtime_us == *mtime_us;
}

std::size_t RecentWrites::size() const {
  std::lock_guard lock(mutex_);
  return recordings_.size();
}

void remember_own_write(const RecentWritesHandle& writes, std::string_view path, double mtime_ms) {
  if (writes) writes->remember(path, ms_to_micros(mtime_ms));
}

// ---------------------------------------------------------------------------
// Classification

std::optional<std::string> to_vault_relative(const std::vector<std::filesystem::path>& roots,
                                             const std::filesystem::path& path, PathCase path_case) {
  for (const auto& root : roots) {
    const auto remainder = strip_root_prefix(path, root, path_case);
    // An empty remainder is still a match and yields "", the root itself; no remainder means the
    // next root is tried.
    if (!remainder) continue;
    std::string relative;
    for (const auto& part : *remainder) {
      if (!relative.empty()) relative += '/';
      relative += part;
    }
    return relative;
  }
  return std::nullopt;
}

bool is_ignored_watch_path(std::string_view relative) {
  // The root counts as ignored here, so a folder filter built on this function has to except it,
  // or the walk's root would be treated as skipped.
  if (relative.empty()) return true;
  // Without a slash the position is npos, and substr() then yields the whole name.
  const auto slash = relative.find('/');
  if (is_skipped_name(relative.substr(0, slash))) return true;
  // Searched for in the whole path, so a match inside a folder name hides what lies below that
  // folder too.
  return relative.find(kTempFilePrefix) != std::string_view::npos;
}

namespace {

std::optional<FsChange> change_of(std::string kind, const std::vector<std::filesystem::path>& roots,
                                  const std::filesystem::path& path) {
  auto relative = to_vault_relative(roots, path);
  if (!relative) return std::nullopt;
  return FsChange{std::move(kind), std::move(*relative), std::nullopt};
}

// A rename with one side outside the roots or ignored becomes a plain create or delete of the
// visible side. Renaming a temporary file onto "a.md" therefore reads as the creation of "a.md",
// and as a create it is still checked against the recorded own writes. The caller guarantees at
// least one path.
std::optional<FsChange> classify_rename(const WatchEvent& event, const std::vector<std::filesystem::path>& roots) {
  if (event.paths.size() < 2) return change_of("delete", roots, event.paths[0]);
  auto old_name = to_vault_relative(roots, event.paths[0]);
  auto new_name = to_vault_relative(roots, event.paths[1]);
  if (!old_name && !new_name) return std::nullopt;
  if (!old_name) return FsChange{"create", std::move(*new_name), std::nullopt};
  if (!new_name) return FsChange{"delete", std::move(*old_name), std::nullopt};
  const bool old_ignored = is_ignored_watch_path(*old_name);
  const bool new_ignored = is_ignored_watch_path(*new_name);
  if (old_ignored && new_ignored) return std::nullopt;
  if (old_ignored) return FsChange{"create", std::move(*new_name), std::nullopt};
  if (new_ignored) return FsChange{"delete", std::move(*old_name), std::nullopt};
  return FsChange{"rename", std::move(*new_name), std::move(*old_name)};
}

}  // namespace

std::optional<FsChange> classify_watch_event(const WatchEvent& event, const std::vector<std::filesystem::path>& roots) {
  if (event.paths.empty()) return std::nullopt;
  const auto& first = event.paths.front();
  // There is no default label, so a compiler can warn when a new kind is left out. Kinds that do
  // not say clearly what happened are passed on as "modify" and not dropped.
  switch (event.kind) {
    case WatchEventKind::access:
      return std::nullopt;
    case WatchEventKind::create:
    case WatchEventKind::rename_to:
      return change_of("create", roots, first);
    case WatchEventKind::remove:
    case WatchEventKind::rename_from:
      return change_of("delete", roots, first);
    case WatchEventKind::rename_both:
      return classify_rename(event, roots);
    case WatchEventKind::any:
    case WatchEventKind::modify_data:
    case WatchEventKind::modify_metadata:
    case WatchEventKind::rename_other:
    case WatchEventKind::other:
      return change_of("modify", roots, first);
  }
  return std::nullopt;
}

bool is_own_write_event(const FsChange& change, const std::filesystem::path& watched_root, const RecentWrites& writes) {
  if (is_ignored_watch_path(change.path)) return true;
  // Deletes and renames are passed on without an echo check; the check rests on the modification
  // time of a file present at the changed path.
  if (change.kind != "create" && change.kind != "modify") return false;
  const auto state = stat_target(watched_root / change.path, change.path);
  // With no modification time to compare, is_own() answers false and the change is sent.
  if (!state || !*state) return writes.is_own(change.path, std::nullopt);
  return writes.is_own(change.path, (*state)->mtime_us);
}

// ---------------------------------------------------------------------------
// Delivery

void emit_change_batches(const WatchContext& context, const std::vector<FsChange>& changes) {
  // Cuts the list into consecutive pieces: 2,500 changes go out as 1,000, 1,000 and 500. An empty
  // list sends nothing.
  for (std::size_t start = 0; start < changes.size(); start += kMaxChangesPerEvent) {
    const std::size_t end = std::min(changes.size(), start + kMaxChangesPerEvent);
    const std::vector<FsChange> piece(changes.begin() + static_cast<std::ptrdiff_t>(start),
                                      changes.begin() + static_cast<std::ptrdiff_t>(end));
    auto sent = context.send ? context.send(kVaultFsEvent, fs_change_batch_json(context.root_id, piece))
                             : std::expected<void, std::string>(std::unexpected("no event channel"));
    // A failed piece is logged and not retried; the loop goes on with the next one.
    if (!sent) {
      std::fprintf(stderr, "[corvane] could not emit %s: %s\n", std::string(kVaultFsEvent).c_str(),
                   sent.error().c_str());
    }
  }
}

void on_watch_events(const WatchContext& context, const std::vector<WatchEvent>& events) {
  std::vector<FsChange> changes;
  // The kind is part of the key, so a create and a delete of the same path in one delivery both
  // survive, while exact repeats are dropped and the first keeps its place.
  std::set<std::tuple<std::string, std::optional<std::string>, std::string>> seen;
  for (const auto& event : events) {
    auto change = classify_watch_event(event, context.roots);
    if (!change) continue;
    if (is_own_write_event(*change, context.watched_root, *context.recent_writes)) continue;
    if (!seen.emplace(change->path, change->old_path, change->kind).second) continue;
    changes.push_back(std::move(*change));
  }
  if (!changes.empty()) emit_change_batches(context, changes);
}

void on_watch_errors(const WatchContext& context, const std::vector<WatchError>& errors) {
  if (errors.empty()) return;
  // However many errors there are, one change with an empty path goes out. It is handed straight
  // to the sender, because the filter in on_watch_events() would drop the root's path.
  emit_change_batches(context, {FsChange{"modify", "", std::nullopt}});
}

// ---------------------------------------------------------------------------
// The running watcher: the inotify reader feeds the debouncer, and a delivery
// thread looks for settled changes every tick.

namespace {

// Held jointly by the watcher, the two sinks and the delivery thread, so it lasts as long as the
// last of them. The mutex guards both the flag and the debouncer.
struct DeliveryState {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  WatchDebouncer debouncer{kWatchDebounce};
};

class InotifyVaultWatcher final : public VaultWatcher {
 public:
  InotifyVaultWatcher(WatchContext context, std::shared_ptr<DeliveryState> state)
      : context_(std::move(context)), state_(std::move(state)) {}

  ~InotifyVaultWatcher() override {
    // The reader goes first, so nothing feeds the debouncer once delivery stops.
    watch_.reset();
    {
      // Locked only after the reader is gone: the reader may be waiting for this mutex in a sink,
      // and joining it with the mutex held would deadlock. Setting the flag under the lock keeps
      // the delivery thread from missing it between its check and its wait.
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->wake.notify_all();
    if (delivery_.joinable()) {
      // The last step of a send may destroy the watcher on the delivery thread itself, which
      // cannot join itself.
      if (delivery_.get_id() == std::this_thread::get_id()) {
        delivery_.detach();
      } else {
        delivery_.join();
      }
    }
  }

  void attach(std::unique_ptr<InotifyWatch> watch) { watch_ = std::move(watch); }

  void start_delivery() {
    // Context and state are captured as copies and `this` is not, so a detached thread can finish
    // its round after the watcher is gone.
    delivery_ = std::thread([context = context_, state = state_] {
      std::unique_lock lock(state->mutex);
      while (!state->stopping) {
        // Wakes every 75 ms or at once on stopping, so a due change may wait up to about a tick
        // longer than its debounce time.
        state->wake.wait_for(lock, kWatchTick, [&] { return state->stopping; });
        if (state->stopping) break;
        if (state->debouncer.empty()) continue;
        auto delivery = state->debouncer.take_due(WatchDebouncer::Clock::now());
        // Released while sending, so the reader can go on adding events, and so a send that
        // destroys the watcher does not block on this mutex in the destructor.
        lock.unlock();
        if (!delivery.events.empty()) on_watch_events(context, delivery.events);
        if (!delivery.errors.empty()) on_watch_errors(context, delivery.errors);
        lock.lock();
      }
    });
  }

 private:
  WatchContext context_;
  std::shared_ptr<DeliveryState> state_;
  std::unique_ptr<InotifyWatch> watch_;
  std::thread delivery_;
};

}  // namespace

std::expected<std::unique_ptr<VaultWatcher>, VaultError> start_vault_watcher(
    std::string root_id, const std::filesystem::path& canonical_root, RecentWritesHandle recent_writes,
    EventSender send) {
  // Linux paths have no verbatim form: the display form is the canonical root.
  const std::filesystem::path display_root = canonical_root;
  WatchContext context{
      {display_root, canonical_root}, display_root, std::move(root_id), std::move(recent_writes), std::move(send)};
  auto state = std::make_shared<DeliveryState>();

  auto on_event = [state](WatchEvent event) {
    std::lock_guard lock(state->mutex);
    state->debouncer.add(event, WatchDebouncer::Clock::now());
  };
  auto on_error = [state](WatchError error) {
    std::lock_guard lock(state->mutex);
    state->debouncer.add_error(std::move(error));
  };
  // Nothing below an ignored folder ever reaches the page, so it needs no watch.
  auto skip_folder = [](const std::string& relative) { return !relative.empty() && is_ignored_watch_path(relative); };

  auto watch = InotifyWatch::create(on_event, on_error, skip_folder);
  if (!watch)
    return std::unexpected(VaultError(VaultErrorCode::io, "Could not start the file watcher: " + watch.error()));
  // This call also starts the reader. What it reports before delivery begins collects in the
  // debouncer, so nothing is lost in between.
  if (auto watching = (*watch)->watch_recursive(display_root); !watching) {
    return std::unexpected(VaultError(VaultErrorCode::io, "Could not watch the vault folder: " + watching.error()));
  }
  auto watcher = std::make_unique<InotifyVaultWatcher>(std::move(context), std::move(state));
  // The watcher owns the watch before delivery starts, so its destructor can stop both threads in
  // the right order.
  watcher->attach(std::move(*watch));
  watcher->start_delivery();
  return watcher;
}

}  // namespace corvane
