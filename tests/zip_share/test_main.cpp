// Test main of the share-link tests: the per-user data and configuration folders live in a private
// temporary folder for the whole run, and no proxy stands between the tests and their peers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/zip_share/share_test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto home = zarvo::share::test::make_temp_dir("zarvo-share-home-");
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(proxy);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return rc;
}
