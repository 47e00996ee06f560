/*
 * Turns inotify's per-folder events into WatchEvents with absolute paths. The calling thread walks
 * the tree and adds the watches, then starts one reader thread, which polls, decodes and handles
 * events until the destructor wakes it. The map from watch descriptor to vault-relative folder
 * gives an event its path, so it has to follow folders as they are created, moved or dropped. The
 * first half of a rename is parked until its partner arrives, another event for a known folder
 * comes in, or the wait runs out. Both sinks are called without the map's mutex held.
 */
#include "vault/watch_inotify.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the call fail with ENOTDIR when a folder was swapped for a
// file or a link since it was listed, which is why the callers pass over that error in silence.
// IN_EXCL_UNLINK stops events for files that are already unlinked but still open.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// The two halves of a rename are queued back to back by the kernel, but a read
// may end between them: this long the reader waits for the second half before
// taking the first as a move out of the vault.
constexpr int kRenamePairWaitMs = 20;

// A read must have room for at least one event with the longest file name, or it fails; the large
// buffer lets one call fetch a whole burst.
constexpr std::size_t kReadBufferBytes = 64 * 1024;

// A root entry must come out without a leading slash: "/a.md" would count as an absolute path, and
// appending it to root_ would replace the root.
std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The slash test keeps siblings apart: "notes2" starts with "notes", but its character at index 5
// is '2', so it is not below it.
bool is_at_or_below(const std::string& relative, const std::string& folder) {
  if (folder.empty()) return true;
  return relative == folder ||
         (relative.size() > folder.size() && relative.starts_with(folder) && relative[folder.size()] == '/');
}

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

std::expected<std::unique_ptr<InotifyWatch>, std::string> InotifyWatch::create(EventSink on_event, ErrorSink on_error,
                                                                               FolderFilter skip_folder) {
  // Non-blocking, because read_available() reads until EAGAIN and would otherwise hang on a
  // drained queue, out of reach of the wake descriptor.
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return std::unexpected(errno_text(errno));
  const int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    // Saved first, since close() may overwrite errno.
    const int error = errno;
    ::close(inotify_fd);
    return std::unexpected(errno_text(error));
  }
  return std::unique_ptr<InotifyWatch>(
      new InotifyWatch(inotify_fd, wake_fd, std::move(on_event), std::move(on_error), std::move(skip_folder)));
}

InotifyWatch::InotifyWatch(int inotify_fd, int wake_fd, EventSink on_event, ErrorSink on_error,
                           FolderFilter skip_folder)
    : inotify_fd_(inotify_fd),
      wake_fd_(wake_fd),
      on_event_(std::move(on_event)),
      on_error_(std::move(on_error)),
      skip_folder_(std::move(skip_folder)) {}

InotifyWatch::~InotifyWatch() {
  // The flag is set before the wake-up is written, so a reader roused by it finds the flag set.
  // Without the write, a poll with no timeout would sleep on and the join would not return.
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
  if (reader_.joinable()) {
    if (reader_.get_id() == std::this_thread::get_id()) {
      reader_.detach();
    } else {
      reader_.join();
    }
  }
  ::close(inotify_fd_);
  ::close(wake_fd_);
}

std::size_t InotifyWatch::watched_folders() const {
  std::lock_guard lock(folders_mutex_);
  return folders_.size();
}

// Appending an empty path would leave a trailing slash on the root, hence the special case.
std::filesystem::path InotifyWatch::absolute(const std::string& relative) const {
  return relative.empty() ? root_ : root_ / relative;
}

void InotifyWatch::emit(WatchEventKind kind, const std::string& relative) {
  on_event_(WatchEvent{kind, {absolute(relative)}});
}

// Each folder is watched before it is listed, so a sub-folder made in between shows up in the
// listing, in the event queue, or in both. Both is harmless: adding a watch for the same folder
// again yields the same descriptor, and the map entry is merely rewritten.
std::expected<void, std::string> InotifyWatch::watch_recursive(const std::filesystem::path& root) {
  root_ = root;
  const int wd = ::inotify_add_watch(inotify_fd_, root_.c_str(), kWatchMask);
  if (wd < 0) return std::unexpected(errno_text(errno));
  {
    std::lock_guard lock(folders_mutex_);
    folders_[wd] = "";
  }
  // The root is watched; the folders below it follow the rules of new folders.
  std::vector<std::string> stack{""};
  while (!stack.empty()) {
    const std::string folder = std::move(stack.back());
    stack.pop_back();
    DIR* dir = ::opendir(absolute(folder).c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool is_dir = entry->d_type == DT_DIR;
      // Some file systems leave the type out of the listing, so it has to be asked for. Links are
      // not followed and therefore do not count as folders.
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info {};
        is_dir = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
      }
      if (!is_dir) continue;
      const std::string child = join(folder, name);
      if (skip_folder_ && skip_folder_(child)) continue;
      const int child_wd = ::inotify_add_watch(inotify_fd_, absolute(child).c_str(), kWatchMask);
      if (child_wd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
          on_error_(WatchError{"Could not watch " + child + ": " + errno_text(errno)});
        }
        continue;
      }
      {
        std::lock_guard lock(folders_mutex_);
        folders_[child_wd] = child;
      }
      stack.push_back(child);
    }
    ::closedir(dir);
  }
  // Started last, so the reader finds the map complete; events that arrived during the walk have
  // been waiting in the kernel's queue.
  reader_ = std::thread([this] { run(); });
  return {};
}

// With `report_contents`, entries found are emitted as created. After "a/b/c" is made in one go,
// perhaps only "a" is notified: the listing of "a" then reports "a/b", and the listing of "a/b"
// reports "a/b/c". An entry made between watch and listing can be reported twice.
std::expected<void, std::string> InotifyWatch::add_tree(const std::string& relative, bool report_contents) {
  std::vector<std::string> stack{relative};
  while (!stack.empty()) {
    const std::string folder = std::move(stack.back());
    stack.pop_back();
    // Checked when a folder is taken off the stack, so a skipped sub-folder is still reported as
    // created but gets no watch and no listing.
    if (skip_folder_ && skip_folder_(folder)) continue;
    const int wd = ::inotify_add_watch(inotify_fd_, absolute(folder).c_str(), kWatchMask);
    if (wd < 0) {
      // A folder that vanished again is reported by its parent's watch.
      if (errno != ENOENT && errno != ENOTDIR) {
        on_error_(WatchError{"Could not watch " + folder + ": " + errno_text(errno)});
      }
      continue;
    }
    {
      std::lock_guard lock(folders_mutex_);
      folders_[wd] = folder;
    }
    DIR* dir = ::opendir(absolute(folder).c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = join(folder, name);
      // Entries made before the watch existed would otherwise go unseen.
      if (report_contents) emit(WatchEventKind::create, child);
      bool is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info {};
        is_dir = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
      }
      if (is_dir) stack.push_back(child);
    }
    ::closedir(dir);
  }
  return {};
}

// A watch belongs to the folder itself and survives a rename, so a move between watched places
// needs new names in the map and no new watches. Moving "notes" to "old/notes" turns "notes/2024"
// into "old/notes" plus "/2024".
void InotifyWatch::move_tree(const std::string& from, const std::string& to) {
  const bool was_watched = !(skip_folder_ && skip_folder_(from));
  const bool now_watched = !(skip_folder_ && skip_folder_(to));
  if (was_watched && !now_watched) {
    remove_tree(from);
    return;
  }
  if (!was_watched && now_watched) {
    add_tree(to, false);
    return;
  }
  // Taken after the early returns, because remove_tree() and add_tree() lock the same
  // non-recursive mutex.
  std::lock_guard lock(folders_mutex_);
  for (auto& [wd, folder] : folders_) {
    if (is_at_or_below(folder, from) && !from.empty()) folder = to + folder.substr(from.size());
  }
}

// Needed when a folder leaves the watched area: its watches would live on and report changes under
// the old names. An empty path matches nothing, so the root's watch stays.
void InotifyWatch::remove_tree(const std::string& relative) {
  std::lock_guard lock(folders_mutex_);
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (!relative.empty() && is_at_or_below(it->second, relative)) {
      ::inotify_rm_watch(inotify_fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

void InotifyWatch::run() {
  while (!stopping_) {
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // With a rename half parked, the poll gives up after the pair wait, and that timeout is what
    // turns the half into a move out.
    const int timeout = pending_move_ ? kRenamePairWaitMs : -1;
    const int ready = ::poll(fds, 2, timeout);
    if (stopping_) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      on_error_(WatchError{"Could not wait for changes: " + errno_text(errno)});
      break;
    }
    if (ready == 0) {
      flush_pending_move();
      continue;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents & POLLIN) read_available();
  }
}

void InotifyWatch::read_available() {
  alignas(inotify_event) char buffer[kReadBufferBytes];
  while (!stopping_) {
    const ssize_t length = ::read(inotify_fd_, buffer, sizeof buffer);
    if (length < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) on_error_(WatchError{"Could not read changes: " + errno_text(errno)});
      return;
    }
    if (length == 0) return;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // The kernel pads names with zero bytes and counts them in `len`, so the name ends at its
      // first zero while the offset advances by the full length.
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      handle(event->wd, event->mask, event->cookie, name);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void InotifyWatch::flush_pending_move() {
  if (!pending_move_) return;
  const PendingMove moved = std::move(*pending_move_);
  pending_move_.reset();
  emit(WatchEventKind::rename_from, moved.relative);
  if (moved.is_dir) remove_tree(moved.relative);
}

void InotifyWatch::handle(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name) {
  // Tested before the lookup, since an overflow belongs to no watch and would be discarded there
  // as an unknown descriptor.
  if (mask & IN_Q_OVERFLOW) {
    flush_pending_move();
    on_error_(WatchError{"The change queue overflowed"});
    return;
  }
  // Copied out under the lock, so the code below can call the sinks and add_tree(), which locks
  // the map itself.
  std::string folder;
  {
    std::lock_guard lock(folders_mutex_);
    const auto found = folders_.find(wd);
    if (found == folders_.end()) return;  // a watch already dropped
    // The kernel has ended this watch, for instance because the folder was deleted; the map entry
    // goes with it.
    if (mask & IN_IGNORED) {
      folders_.erase(found);
      return;
    }
    folder = found->second;
  }
  // Flushing before anything else is handled keeps the order of events. If "a" is moved out and a
  // new "a" created, the old watches are dropped before the new folder gets its own.
  if (pending_move_ && !((mask & IN_MOVED_TO) && cookie == pending_move_->cookie)) flush_pending_move();

  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    // A sub-folder's removal is reported by its parent; the root's is not.
    if (folder.empty()) on_error_(WatchError{"The vault folder was moved or removed"});
    return;
  }
  const std::string relative = join(folder, name);
  const bool is_dir = (mask & IN_ISDIR) != 0;

  if (mask & IN_CREATE) {
    // The folder is reported ahead of its contents, which add_tree() emits next.
    emit(WatchEventKind::create, relative);
    if (is_dir) add_tree(relative, true);
  } else if (mask & IN_MOVED_FROM) {
    pending_move_ = PendingMove{cookie, relative, is_dir};
  } else if (mask & IN_MOVED_TO) {
    // A half still parked here has the matching cookie, as any other was flushed above. None
    // parked means the entry came from a place that is not watched.
    if (pending_move_) {
      const PendingMove moved = std::move(*pending_move_);
      pending_move_.reset();
      on_event_(WatchEvent{WatchEventKind::rename_both, {absolute(moved.relative), absolute(relative)}});
      if (is_dir) move_tree(moved.relative, relative);
    } else {
      emit(WatchEventKind::rename_to, relative);
      if (is_dir) add_tree(relative, false);
    }
  } else if (mask & IN_DELETE) {
    // No clean-up for a folder here: its watch ends with it, and the IN_IGNORED that follows
    // erases the map entry.
    emit(WatchEventKind::remove, relative);
  } else if (mask & IN_MODIFY) {
    emit(WatchEventKind::modify_data, relative);
  } else if ((mask & IN_ATTRIB) && !is_dir) {
    // A folder's own metadata means nothing to the page.
    emit(WatchEventKind::modify_metadata, relative);
  }
}

}  // namespace corvane
