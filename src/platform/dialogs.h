// Native file and folder dialogs. The desktop build shows GTK dialogs on the UI thread (callers on
// other threads wait for the answer); tests install a scripted double with set_dialogs().
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// A named filter; extensions without the dot ("pdf"), matched in any letter case.
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenDialogRequest {
  std::vector<DialogFilter> filters;
  bool multiple = false;
  std::optional<std::filesystem::path> start_folder;
  std::string title;  // empty: the toolkit's own title
};

struct FolderDialogRequest {
  std::optional<std::filesystem::path> start_folder;
  std::string title;
};

struct SaveDialogRequest {
  std::vector<DialogFilter> filters;
  std::string default_name;
  std::optional<std::filesystem::path> start_folder;
  std::string title;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Chosen files, empty when cancelled.
  virtual std::vector<std::filesystem::path> open_files(const OpenDialogRequest& request) = 0;
  // Chosen folder, nullopt when cancelled.
  virtual std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest& request) = 0;
  // Chosen save path, nullopt when cancelled.
  virtual std::optional<std::filesystem::path> save_file(const SaveDialogRequest& request) = 0;
};

// The dialogs in use: the GTK dialogs once the shell has started, or a test double.
Dialogs& dialogs();
void set_dialogs(std::shared_ptr<Dialogs> implementation);

}  // namespace zarvo
