// Test-only stand-ins for core services that the core library may not provide yet. They are weak
// definitions: the core's own definitions take their place as soon as the core links them in.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "lib/storage.h"
#include "platform/dialogs.h"

namespace zarvo {

namespace {

std::mutex g_dialogs_mutex;
std::shared_ptr<Dialogs> g_dialogs;

class NoDialogs : public Dialogs {
 public:
  std::vector<std::filesystem::path> open_files(const OpenDialogRequest&) override { return {}; }
  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> save_file(const SaveDialogRequest&) override { return std::nullopt; }
};

}  // namespace

__attribute__((weak)) Dialogs& dialogs() {
  std::lock_guard<std::mutex> lock(g_dialogs_mutex);
  if (!g_dialogs) g_dialogs = std::make_shared<NoDialogs>();
  return *g_dialogs;
}

__attribute__((weak)) void set_dialogs(std::shared_ptr<Dialogs> implementation) {
  std::lock_guard<std::mutex> lock(g_dialogs_mutex);
  g_dialogs = std::move(implementation);
}

__attribute__((weak)) std::filesystem::path app_data_dir() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".local/share";
  } else {
    throw StorageError("no per-user data folder");
  }
  std::filesystem::path dir = base / "zarvo-pdf";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace zarvo
