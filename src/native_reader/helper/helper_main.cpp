// zarvo-reader-helper: the native reader's render process, started by the reader worker.
#include "src/native_reader/helper/render_helper.h"

int main(int argc, char** argv) {
  using namespace zarvo::native_reader::helper;
  if (!prepare_helper_process(argc, argv)) return 1;
  return run_render_helper(kHelperSocketFd, HelperHooks{});
}
