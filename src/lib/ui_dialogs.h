// Shows the native dialogs for a command: the dialog runs on the UI thread while the calling task
// waits. A dialog that cannot be shown answers like a cancel.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "src/lib/app_handle.h"
#include "src/platform/dialogs.h"

namespace zarvo {

std::vector<std::filesystem::path> show_open_dialog(AppHandle& app, const OpenDialogRequest& request);
std::optional<std::filesystem::path> show_save_dialog(AppHandle& app, const SaveDialogRequest& request);
std::optional<std::filesystem::path> show_folder_dialog(AppHandle& app, const FolderDialogRequest& request);

}  // namespace zarvo
