/*
 * Gives each download its own record, while all records of one context share the event sink and
 * the set of reserved paths. Choosing the destination reserves a free path, and finishing releases
 * it and reports success. WebKit signals "finished" after "failed" as well, so a failure sets a
 * flag that keeps the page from hearing a second result.
 */
#include "shell/downloads.hpp"

#include <glib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "shell/download_names.hpp"

namespace corvane {

namespace {

struct DownloadState {
  EventSink events;
  // Paths handed to downloads still being written, so two downloads of one
  // name in flight at once do not pick the same free name.
  std::set<std::filesystem::path> reserved;
};

struct Download {
  std::shared_ptr<DownloadState> state;
  std::string name;
  std::filesystem::path path;
  bool failed = false;
};

std::filesystem::path download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder != nullptr && *folder != '\0') return folder;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* entry = static_cast<Download*>(data);
  // Events carry this raw name, not the one on disk: "a/b.zip" is saved as "b.zip" but reported as
  // "a/b.zip".
  entry->name = suggested != nullptr ? suggested : "";
  const auto folder = download_folder();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  entry->path = free_download_path(folder, safe_download_name(entry->name), [&](const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as taken.
    return entry->state->reserved.contains(path) ||
           std::filesystem::exists(std::filesystem::symlink_status(path, error));
  });
  entry->state->reserved.insert(entry->path);
  gchar* uri = g_filename_to_uri(entry->path.c_str(), nullptr, nullptr);
  // A file created there after the check above is still not replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* entry = static_cast<Download*>(data);
  entry->failed = true;
  entry->state->events(
      kDownloadFinishedEvent,
      Json{{"name", entry->name}, {"ok", false}, {"message", error != nullptr ? error->message : "failed"}});
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* entry = static_cast<Download*>(data);
  // Comes before the failed test so that a failure frees its path too; with no destination chosen
  // the path is empty and nothing is erased.
  entry->state->reserved.erase(entry->path);
  if (!entry->failed)
    entry->state->events(kDownloadFinishedEvent,
                         Json{{"name", entry->name}, {"ok", true}, {"path", entry->path.string()}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* entry = new Download{*static_cast<std::shared_ptr<DownloadState>*>(data), {}, {}, false};
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), entry);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), entry);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), entry);
  // Ties the record's life to the download object, so the raw pointer given to the handlers stays
  // valid while they can run.
  g_object_set_data_full(G_OBJECT(download), "corvane-download", entry,
                         [](gpointer owned) { delete static_cast<Download*>(owned); });
}

void release_state(gpointer owned, GClosure*) { delete static_cast<std::shared_ptr<DownloadState>*>(owned); }

}  // namespace

void attach_download_handling(WebKitWebContext* context, EventSink events) {
  // Signal data is a raw pointer, hence the shared_ptr on the heap. release_state drops it with
  // the handler; records of running downloads hold their own reference to the state.
  auto* state =
      new std::shared_ptr<DownloadState>(std::make_shared<DownloadState>(DownloadState{std::move(events), {}}));
  g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started), state, release_state,
                        static_cast<GConnectFlags>(0));
}

}  // namespace corvane
