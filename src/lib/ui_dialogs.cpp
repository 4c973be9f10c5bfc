/*
 * Each function runs one native dialog on the UI thread and brings its choice back through a local
 * captured by reference, which holds only because run_on_ui_sync keeps the caller waiting until
 * the closure has finished.
 */
#include "src/lib/ui_dialogs.h"

namespace zarvo {

std::vector<std::filesystem::path> show_open_dialog(AppHandle& app, const OpenDialogRequest& request) {
  std::vector<std::filesystem::path> chosen;
  app.run_on_ui_sync([&] {
    try {
      chosen = dialogs().open_files(request);
    } catch (...) {
      // Exceptions end here, inside the closure, and turn into the empty answer that a cancel
      // gives.
      chosen.clear();
    }
  });
  return chosen;
}

std::optional<std::filesystem::path> show_save_dialog(AppHandle& app, const SaveDialogRequest& request) {
  std::optional<std::filesystem::path> chosen;
  app.run_on_ui_sync([&] {
    try {
      chosen = dialogs().save_file(request);
    } catch (...) {
      chosen.reset();
    }
  });
  return chosen;
}

std::optional<std::filesystem::path> show_folder_dialog(AppHandle& app, const FolderDialogRequest& request) {
  std::optional<std::filesystem::path> chosen;
  app.run_on_ui_sync([&] {
    try {
      chosen = dialogs().pick_folder(request);
    } catch (...) {
      chosen.reset();
    }
  });
  return chosen;
}

}  // namespace zarvo
