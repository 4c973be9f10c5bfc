/*
 * Reads the folder through getcwd; a path too long for the buffer counts as a failure.
 */
#include "src/app/working_directory.h"

#include <unistd.h>

#include <climits>

namespace zarvo {

std::string working_directory() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf)) return buf;
  return ".";
}

}  // namespace zarvo
