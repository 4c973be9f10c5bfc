// Shared helpers of the share-link tests: temporary folders and files, the per-user data folder,
// scripted save dialogs, and command calls through the command table as the dispatcher makes them.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/command.h"
#include "src/platform/dialogs.h"

namespace zarvo::share::test {

using Json = nlohmann::json;
namespace fs = std::filesystem;

fs::path make_temp_dir(const std::string& prefix);
std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);
unsigned file_mode(const fs::path& path);

// The per-user data folder of this test process, emptied.
fs::path data_dir();
void reset_data_folder();
// Stores a settings file or a pending key file directly, protected like the program does.
void store_protected(const std::string& file, const std::string& plain);
std::string read_protected(const std::string& file);

// Answers each save dialog with the next scripted answer (a cancel when none is left) and
// records every request.
class ScriptedSaveDialogs : public Dialogs {
 public:
  std::deque<std::optional<fs::path>> answers;
  std::vector<SaveDialogRequest> requests;
  std::vector<fs::path> open_files(const OpenDialogRequest&) override { return {}; }
  std::optional<fs::path> pick_folder(const FolderDialogRequest&) override { return std::nullopt; }
  std::optional<fs::path> save_file(const SaveDialogRequest& r) override;
};
std::shared_ptr<ScriptedSaveDialogs> install_save_dialogs();

// Runs a command body through the command table. A `bytes` argument given as a string is sent
// the way the shell's bridge sends typed arrays: {"$zarvoBytes": 0} with the bytes as blob 0.
CommandResult call(const std::string& name, Json args = Json::object());
CommandResult call_with_bytes(const std::string& name, Json args, const std::string& bytes);
// The same with the bytes handed over without a copy (for very large files).
CommandResult call_with_blob(const std::string& name, Json args, Bytes bytes);
// The answer's JSON text, or "ERROR: " + the failure text.
std::string answer(const CommandResult& r);

std::string repeat(const std::string& text, std::size_t times);
std::string ascii_upper(std::string text);

}  // namespace zarvo::share::test
