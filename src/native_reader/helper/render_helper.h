// The render helper process: holds the PDF rendering library and the open documents, and answers
// the reader worker's frames one at a time. A damaged file that crashes or stalls the library ends
// or stalls only this process; the worker starts a new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace zarvo::native_reader::helper {

// Test seams: called before a document is opened and before a page is drawn.
struct HelperHooks {
  std::function<void(const std::filesystem::path& path)> before_open;
  std::function<void(const std::filesystem::path& path, std::uint32_t page)> before_render;
};

// Makes this process a well-behaved child of the worker given on its command line (argv[1] is the
// worker's process id): it dies with the worker, is the first one the kernel ends when memory runs
// out, and keeps no descriptor beyond the standard ones and the worker's socket. False when the
// worker has already gone.
bool prepare_helper_process(int argc, char** argv);

// Serves frames on the socket until the worker closes it; answers the process's exit code.
int run_render_helper(int fd, const HelperHooks& hooks);

// The descriptor on which the worker hands the helper its socket.
inline constexpr int kHelperSocketFd = 3;

}  // namespace zarvo::native_reader::helper
