#pragma once

// The native folder dialog as the vault commands see it. The shell implements
// it with the platform's dialog, shown on the main thread and owned by the
// main window; tests put a scripted picker in its place.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

/// Why no folder came back from a dialog that was not simply cancelled.
struct FolderPickError {
  enum class Kind {
    dialog_failed,  // the dialog could not be shown or ended abnormally
    not_local,      // the chosen location names no local folder (a remote URI)
  };
  Kind kind = Kind::dialog_failed;
  std::string reason;
};

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;

  /// Shows a folder-selection dialog with `title` (no starting folder, no
  /// filters) and waits for the user. Called off the main thread; answers the
  /// chosen local folder, or std::nullopt when the user cancelled.
  virtual std::expected<std::optional<std::filesystem::path>, FolderPickError> pick_folder(std::string_view title) = 0;
};

/// The platform's own folder dialog, in builds that have one (the desktop
/// shell's); register_vault_commands installs it.
std::shared_ptr<FolderPicker> make_platform_folder_picker();

namespace folder_picker_detail {
inline std::mutex& mutex() {
  static std::mutex instance;
  return instance;
}
inline std::shared_ptr<FolderPicker>& slot() {
  static std::shared_ptr<FolderPicker> instance;
  return instance;
}
}  // namespace folder_picker_detail

/// Installs the picker the folder commands use (the shell does, once its
/// window exists; tests install scripted ones). Safe from any thread.
inline void set_folder_picker(std::shared_ptr<FolderPicker> picker) {
  std::lock_guard lock(folder_picker_detail::mutex());
  folder_picker_detail::slot() = std::move(picker);
}

/// The installed picker, or null when none is.
inline std::shared_ptr<FolderPicker> installed_folder_picker() {
  std::lock_guard lock(folder_picker_detail::mutex());
  return folder_picker_detail::slot();
}

}  // namespace corvane
