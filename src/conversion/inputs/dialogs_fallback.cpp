// Built only while the platform layer has no dialog implementation of its own (the build checks):
// until a real one is installed with set_dialogs(), every dialog counts as one that cannot be
// shown, so the pickers answer empty lists.
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/dialogs.h"

namespace zarvo {

namespace {

class UnavailableDialogs : public Dialogs {
 public:
  std::vector<std::filesystem::path> open_files(const OpenDialogRequest&) override { throw unavailable(); }
  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest&) override { throw unavailable(); }
  std::optional<std::filesystem::path> save_file(const SaveDialogRequest&) override { throw unavailable(); }

 private:
  static std::runtime_error unavailable() { return std::runtime_error("no dialog implementation"); }
};

std::mutex g_mutex;
std::shared_ptr<Dialogs> g_dialogs;

}  // namespace

Dialogs& dialogs() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_dialogs) g_dialogs = std::make_shared<UnavailableDialogs>();
  return *g_dialogs;
}

void set_dialogs(std::shared_ptr<Dialogs> implementation) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dialogs = std::move(implementation);
}

}  // namespace zarvo
