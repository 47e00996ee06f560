// The folder dialog of the Linux desktop: GtkFileChooserNative (the portal's
// dialog where one runs), modal to the main window. GTK calls happen on the
// main thread only; the command's blocking-pool thread waits for the answer.

#include <future>
#include <memory>

#include <gtk/gtk.h>

#include "commands/folder_picker.hpp"

namespace corvane {

namespace {

using Choice = std::expected<std::optional<std::filesystem::path>, FolderPickError>;

struct PickRequest {
  std::string title;
  std::promise<Choice> answer;
};

// The window the dialog belongs to: the visible top-level window (the app
// has one, `main`), preferring the one that has the focus.
GtkWindow* owner_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* owner = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    if (owner == nullptr || gtk_window_is_active(window)) owner = window;
  }
  g_list_free(windows);
  return owner;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PickRequest> request(static_cast<PickRequest*>(data));
  if (response != GTK_RESPONSE_ACCEPT) {
    request->answer.set_value(std::optional<std::filesystem::path>());
  } else if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)); file == nullptr) {
    request->answer.set_value(
        std::unexpected(FolderPickError{FolderPickError::Kind::dialog_failed, "the dialog answered no folder"}));
  } else {
    char* path = g_file_get_path(file);
    if (path == nullptr) {
      char* uri = g_file_get_uri(file);
      request->answer.set_value(std::unexpected(FolderPickError{
          FolderPickError::Kind::not_local, std::string(uri ? uri : "the location") + " is not a local folder"}));
      g_free(uri);
    } else {
      request->answer.set_value(std::optional<std::filesystem::path>(std::filesystem::path(path)));
      g_free(path);
    }
    g_object_unref(file);
  }
  g_object_unref(dialog);
}

gboolean show_dialog(gpointer data) {
  auto* request = static_cast<PickRequest*>(data);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request->title.c_str(), owner_window(),
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

class GtkFolderPicker final : public FolderPicker {
 public:
  Choice pick_folder(std::string_view title) override {
    auto* request = new PickRequest{std::string(title), {}};
    auto answer = request->answer.get_future();
    g_main_context_invoke(nullptr, show_dialog, request);
    return answer.get();
  }
};

}  // namespace

std::shared_ptr<FolderPicker> make_platform_folder_picker() { return std::make_shared<GtkFolderPicker>(); }

}  // namespace corvane
