// A render helper that fails the way damaged files can make the real one fail: it crashes when it
// opens a file whose name contains "crash-open", crashes when it draws a page of a file whose name
// contains "crash-render", and never finishes drawing one whose name contains "stall-render".
#include <signal.h>
#include <unistd.h>

#include "src/native_reader/helper/render_helper.h"

int main(int argc, char** argv) {
  using namespace zarvo::native_reader::helper;
  if (!prepare_helper_process(argc, argv)) return 1;
  HelperHooks hooks;
  hooks.before_open = [](const std::filesystem::path& path) {
    if (path.filename().string().find("crash-open") != std::string::npos) raise(SIGSEGV);
  };
  hooks.before_render = [](const std::filesystem::path& path, std::uint32_t) {
    const std::string name = path.filename().string();
    if (name.find("crash-render") != std::string::npos) raise(SIGSEGV);
    if (name.find("stall-render") != std::string::npos) {
      while (true) pause();
    }
  };
  return run_render_helper(kHelperSocketFd, hooks);
}
