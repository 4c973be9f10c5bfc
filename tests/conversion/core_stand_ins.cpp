// Test-only stand-in for the dialog layer, which the core library may not provide yet. The
// definitions are weak: the platform's own take their place as soon as it links them in.
#include <filesystem>
#include <memory>
#include <mutex>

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

}  // namespace zarvo
