/*
 * Checks how a null-terminated list of dropped URIs becomes local file paths: escapes are decoded,
 * order is kept, and entries that name no local file are dropped without failing the rest.
 */
#include <gtest/gtest.h>

#include "src/window_shell/file_drops.h"

using zarvo::platform::paths_of_uris;

TEST(FileDrops, DroppedUrisBecomeLocalPathsInOrder) {
  struct Case {
    const char* uri;
    const char* path;  // nullptr: left out
  } cases[] = {
      {"file:///home/ann/Report.pdf", "/home/ann/Report.pdf"},
      {"file:///home/ann/Two%20words%20%23.PDF", "/home/ann/Two words #.PDF"},
      {"file:///home/ann/%E0%B8%A3%E0%B8%B2%E0%B8%A2%E0%B8%87%E0%B8%B2%E0%B8%99.pdf", "/home/ann/รายงาน.pdf"},
      {"file://localhost/tmp/a.pdf", "/tmp/a.pdf"},
      // Not valid UTF-8: the bad byte reads as U+FFFD.
      {"file:///tmp/bad%FF.pdf", "/tmp/bad\xEF\xBF\xBD.pdf"},
      {"file://otherhost/share/a.pdf", nullptr},
      {"https://example.com/a.pdf", nullptr},
      {"file:relative.pdf", nullptr},
      {"not a uri", nullptr},
  };
  std::vector<const char*> uris;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    uris.push_back(c.uri);
    if (c.path) expected.emplace_back(c.path);
  }
  // The function gets no length, so this null pointer is what ends the list.
  uris.push_back(nullptr);
  EXPECT_EQ(paths_of_uris(uris.data()), expected);
}

TEST(FileDrops, NoListGivesNoPaths) {
  EXPECT_TRUE(paths_of_uris(nullptr).empty());
  // A list holding only its terminator is as valid as no list at all.
  const char* none[] = {nullptr};
  EXPECT_TRUE(paths_of_uris(none).empty());
}
