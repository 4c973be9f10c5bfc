// Test main of the update, component and tool-file tests: the per-user data and configuration
// folders (and so the protection key) live in a private folder for the whole run, and writes to
// connections the test server has dropped must not end the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "tests/update_protocol/support/scratch_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::signal(SIGPIPE, SIG_IGN);
  zarvo::testing::ScratchDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  return RUN_ALL_TESTS();
}
