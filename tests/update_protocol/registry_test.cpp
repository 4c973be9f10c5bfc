// The file-backed registry layer: types and raw bytes are kept exactly; writes are all or nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "src/platform/registry.h"
#include "tests/update_protocol/support/scratch_dir.h"

namespace zarvo::testing {
namespace {

using namespace zarvo::platform;

TEST(Registry, KeepsTypeAndRawBytes) {
  ScratchDir dir;
  Registry registry(dir.path());
  const std::vector<std::uint8_t> data = {'"', 0, 'a', 0, 0, 0, 0xFF};
  {
    auto key = registry.create_key("Software\\Vendor\\Product");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->set_value("Value", kRegExpandSz, data));
    ASSERT_TRUE(key->set_value("Empty", kRegSz, {}));
    ASSERT_TRUE(key->flush());
  }
  auto key = registry.open_key("Software\\Vendor\\Product", false);
  ASSERT_TRUE(key.has_value());
  auto info = key->query_info("Value");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->type, kRegExpandSz);
  EXPECT_EQ(info->size, data.size());
  auto value = key->read_value("Value", 1024);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->first, kRegExpandSz);
  EXPECT_EQ(value->second, data);
  EXPECT_EQ(key->query_info("Empty")->size, 0u);
  EXPECT_FALSE(key->read_value("Value", data.size() - 1).has_value());  // larger than allowed
  EXPECT_FALSE(key->query_info("Missing").has_value());
  // Opened for reading only: writes are refused.
  EXPECT_FALSE(key->set_value("Value", kRegSz, data));
}

TEST(Registry, MissingKeysAndOddNames) {
  ScratchDir dir;
  Registry registry(dir.path());
  EXPECT_FALSE(registry.open_key("Software\\Missing", false).has_value());
  EXPECT_FALSE(registry.open_key("Software\\\\Double", true).has_value());
  EXPECT_FALSE(registry.create_key("").has_value());
  // Names that look like paths stay inside their key.
  auto key = registry.create_key("Software\\..\\.\\a/b");
  ASSERT_TRUE(key.has_value());
  ASSERT_TRUE(key->set_value("../escape", kRegSz, std::vector<std::uint8_t>{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
  EXPECT_TRUE(registry.open_key("Software\\..\\.\\a/b", false)->read_value("../escape", 8).has_value());
  EXPECT_FALSE(registry.open_key("Software", false)->read_value("../escape", 8).has_value());
}

TEST(Registry, OverwriteReplacesWholeValue) {
  ScratchDir dir;
  Registry registry(dir.path());
  auto key = registry.create_key("K");
  ASSERT_TRUE(key->set_value("V", kRegSz, std::vector<std::uint8_t>(100, 7)));
  ASSERT_TRUE(key->set_value("V", kRegBinary, std::vector<std::uint8_t>{1}));
  auto value = registry.open_key("K", false)->read_value("V", 1000);
  EXPECT_EQ(value->first, kRegBinary);
  EXPECT_EQ(value->second, std::vector<std::uint8_t>{1});
  // No temporary file is left beside the value.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "K")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace zarvo::testing
