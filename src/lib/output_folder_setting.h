// The output folder: where every save and folder dialog of the back-end opens. A custom folder is
// stored as the whole UTF-8 content of "output-folder.txt" in the per-user data folder; without
// one the user's Downloads folder is used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/command.h"
#include "src/platform/dialogs.h"

namespace zarvo {

inline constexpr const char* kOutputFolderFile = "output-folder.txt";

struct OutputFolderInfo {
  std::optional<std::filesystem::path> path;  // the effective output folder
  bool customized = false;                    // a non-empty custom folder is stored
};

// The stored custom folder, or none. Throws std::runtime_error with the error text when the data
// folder is unavailable or the file cannot be read (also for content that is not UTF-8).
std::optional<std::filesystem::path> read_output_folder_setting();

// The stored folder when it names an existing directory, else Downloads when it exists, else none.
std::optional<std::filesystem::path> effective_output_folder(const std::optional<std::filesystem::path>& stored);

// Throws std::runtime_error with the error text of reading the setting.
OutputFolderInfo output_folder_status();
OrderedJson to_json(const OutputFolderInfo& info);  // {"path": ..., "customized": ...} in this order

// A new dialog set up to open in the effective output folder (no start folder when there is none;
// a setting that cannot be read counts as none). The caller adds its title, filters and name.
struct OutputFolderDialog {
  std::optional<std::filesystem::path> start_folder;

  SaveDialogRequest save(std::vector<DialogFilter> filters, std::string default_name, std::string title = "") const {
    SaveDialogRequest r;
    r.title = std::move(title);
    r.filters = std::move(filters);
    r.default_name = std::move(default_name);
    r.start_folder = start_folder;
    return r;
  }
  FolderDialogRequest folder(std::string title = "") const {
    FolderDialogRequest r;
    r.title = std::move(title);
    r.start_folder = start_folder;
    return r;
  }
};
OutputFolderDialog output_folder_dialog();

}  // namespace zarvo
