// Shared fixtures of the core tests: a private XDG environment, an application double, scripted
// dialogs, command calls through the dispatcher, and helpers for files and child processes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/app_handle.h"
#include "tests/support/recording_app.h"
#include "src/lib/command.h"
#include "src/lib/command_table.h"
#include "src/lib/managed_states.h"
#include "src/platform/dialogs.h"

namespace zarvo::test {

namespace fs = std::filesystem;

// The process-wide test root; HOME and the XDG folders point into it (set up by main()).
fs::path test_root();
fs::path downloads_dir();

// Runs closures at once; records events.
using FakeApp = test_support::RecordingApp;

// Answers each dialog with the next scripted answer (a cancel when none is left) and records
// every request.
class ScriptedDialogs : public Dialogs {
 public:
  std::deque<std::vector<fs::path>> open_answers;
  std::deque<std::optional<fs::path>> folder_answers;
  std::deque<std::optional<fs::path>> save_answers;
  std::vector<OpenDialogRequest> open_requests;
  std::vector<FolderDialogRequest> folder_requests;
  std::vector<SaveDialogRequest> save_requests;

  std::vector<fs::path> open_files(const OpenDialogRequest& r) override {
    open_requests.push_back(r);
    if (open_answers.empty()) return {};
    auto a = open_answers.front();
    open_answers.pop_front();
    return a;
  }
  std::optional<fs::path> pick_folder(const FolderDialogRequest& r) override {
    folder_requests.push_back(r);
    if (folder_answers.empty()) return std::nullopt;
    auto a = folder_answers.front();
    folder_answers.pop_front();
    return a;
  }
  std::optional<fs::path> save_file(const SaveDialogRequest& r) override {
    save_requests.push_back(r);
    if (save_answers.empty()) return std::nullopt;
    auto a = save_answers.front();
    save_answers.pop_front();
    return a;
  }
};

// Every core test: a fresh temporary folder, an empty per-user data folder, scripted dialogs and
// calls through the dispatcher's run_command.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a command with a JSON argument object (or a raw body when `args` is absent).
  CommandResult call(const std::string& name, std::optional<Json> args = Json::object());
  // The answer as parsed JSON (Json answers only).
  static Json json_of(const CommandResult& r);

  fs::path dir;  // this test's own temporary folder
  FakeApp app;
  ManagedStates states;
  CommandTable table;
  std::shared_ptr<ScriptedDialogs> dlg;
};

fs::path make_temp_dir(const std::string& prefix);
void write_bytes(const fs::path& p, const std::string& content);
void write_bytes(const fs::path& p, const Bytes& content);
std::string read_text(const fs::path& p);
Bytes to_bytes(const std::string& s);
Json byte_array(const std::string& s);  // the page's number-array form
// Names in a folder (not recursive), sorted.
std::vector<std::string> list_names(const fs::path& folder);
mode_t file_mode(const fs::path& p);

// A forked child process held somewhere in its work; killed and reaped when dropped.
struct HeldChild {
  pid_t pid = -1;
  HeldChild() = default;
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;
  ~HeldChild() { kill_now(); }
  void kill_now();
};

// Runs fn in a forked child whose files may grow to at most `file_size_limit` bytes (SIGXFSZ
// ignored, so an oversized write fails with EFBIG); answers fn's text.
std::string run_with_file_size_limit(std::uint64_t file_size_limit, const std::function<std::string()>& fn);
// Runs fn in a forked child (for code whose library state must start fresh); answers its text.
std::string run_in_child(const std::function<std::string()>& fn);

}  // namespace zarvo::test
