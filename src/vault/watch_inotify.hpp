#pragma once

// The Linux watch facility: inotify with one watch per folder, added for new
// folders and dropped for removed ones, with the two halves of a rename paired
// by their cookie. It reports what it sees as WatchEvents with absolute paths
// on a thread of its own; debouncing is the caller's business.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "vault/watch_event.hpp"

namespace corvane {

class InotifyWatch {
 public:
  using EventSink = std::function<void(WatchEvent)>;
  using ErrorSink = std::function<void(WatchError)>;
  // Whether a folder (vault-relative, "" for the root) needs no watch of its
  // own because nothing below it is ever reported.
  using FolderFilter = std::function<bool(const std::string& relative)>;

  // Creates the inotify instance; the error text says why it could not be.
  static std::expected<std::unique_ptr<InotifyWatch>, std::string> create(EventSink on_event, ErrorSink on_error,
                                                                          FolderFilter skip_folder);

  ~InotifyWatch();
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  // Watches `root` and every folder below it, then starts the reading thread.
  // Fails only when the root itself cannot be watched; a sub-folder that cannot
  // be watched is reported through the error sink.
  std::expected<void, std::string> watch_recursive(const std::filesystem::path& root);

  // Number of folders being watched (for tests and diagnostics).
  std::size_t watched_folders() const;

 private:
  InotifyWatch(int inotify_fd, int wake_fd, EventSink on_event, ErrorSink on_error, FolderFilter skip_folder);

  struct PendingMove {
    std::uint32_t cookie = 0;
    std::string relative;
    bool is_dir = false;
  };

  void run();
  void read_available();
  void handle(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name);
  void flush_pending_move();
  std::expected<void, std::string> add_tree(const std::string& relative, bool report_contents);
  void move_tree(const std::string& from, const std::string& to);
  void remove_tree(const std::string& relative);
  std::filesystem::path absolute(const std::string& relative) const;
  void emit(WatchEventKind kind, const std::string& relative);

  int inotify_fd_;
  int wake_fd_;
  EventSink on_event_;
  ErrorSink on_error_;
  FolderFilter skip_folder_;
  std::filesystem::path root_;
  mutable std::mutex folders_mutex_;              // the map is read by watched_folders() from other threads
  std::unordered_map<int, std::string> folders_;  // watch descriptor → vault-relative folder
  std::optional<PendingMove> pending_move_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

}  // namespace corvane
