// Helpers shared by the conversion tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/app_handle.h"
#include "src/lib/command.h"
#include "src/lib/managed_states.h"
#include "tests/support/recording_app.h"

namespace zarvo::test {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void write_text(const fs::path& path, const std::string& text);
std::string read_text(const fs::path& path);
// Writes an executable shell script ("#!/bin/sh" is added).
void write_script(const fs::path& path, const std::string& body);

Bytes file_bytes(const fs::path& path);
// The lines of a text ended by line feeds (a last line without one is left out).
std::vector<std::string> lines_of(const std::string& text);
// A job's cancel flag, set or not.
CancelFlag new_flag(bool value = false);

// Live processes (zombies do not count).
bool process_alive(pid_t pid);
std::vector<pid_t> live_processes_in_group(pid_t pgid);
std::vector<pid_t> live_processes_with_cmdline(const std::string& fragment);
std::vector<std::string> process_args(pid_t pid);
pid_t process_group_of(pid_t pid);
// Waits up to `limit` until the condition holds; answers whether it did.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Entries of the temporary folder whose names begin with prefix + this process id + "-".
std::vector<std::string> work_folders_left(const std::string& prefix);

struct PdfInfo {
  int pages = 0;
  std::vector<std::pair<double, double>> page_sizes;  // points, per page
};
// Page count and page sizes as poppler's pdfinfo reports them.
PdfInfo pdf_info(const Bytes& pdf);

// A small valid one-page A4 PDF with a line of text.
Bytes minimal_pdf(const std::string& text = "Zarvo conversion test");

// Folder with the Office documents made by the fixture set-up.
fs::path fixture_dir();

// Calls a command handler with the given JSON arguments.
class CommandHarness {
 public:
  CommandHarness();
  CommandResult call(const CommandHandler& handler, const std::string& name, Json args);
  ManagedStates& states() { return states_; }
  test_support::RecordingApp& app() { return *app_; }

 private:
  std::unique_ptr<test_support::RecordingApp> app_;
  ManagedStates states_;
};

template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zarvo::test
