// Test main of the mail tests: the per-user data and configuration folders live in a private
// temporary folder for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/mail/test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto home = zarvo::mail::test::make_temp_dir("zarvo-mail-home-");
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return rc;
}
