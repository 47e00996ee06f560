#pragma once

// The vocabulary between the platform's change notifications and the vault
// watcher: what changed (a kind) and where (absolute paths). The inotify back
// end produces these, the debouncer merges them per path, and the watcher
// classifies the settled ones into vault-relative changes.

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

enum class WatchEventKind {
  any,     // the facility could not say what happened
  access,  // opened, read or closed: never a change
  create,
  modify_data,
  modify_metadata,
  rename_to,     // a name change reporting the new name only (moved in)
  rename_from,   // a name change reporting the old name only (moved out)
  rename_both,   // a name change with both names: paths[0] old, paths[1] new
  rename_other,  // a name change whose mode is unknown
  remove,
  other,
};

// One notification of the watch facility.
struct WatchEvent {
  WatchEventKind kind = WatchEventKind::any;
  std::vector<std::filesystem::path> paths;

  bool operator==(const WatchEvent&) const = default;
};

// A failure of the facility (a lost queue, a folder that could not be watched):
// the watcher answers it by asking the page to reconcile the whole vault.
struct WatchError {
  std::string message;
};

}  // namespace corvane
