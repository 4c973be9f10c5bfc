/*
 * Compares the page files embedded in the program with the built folder they came from, then
 * checks lookup and content types. The first test walks that folder, finds each file by its page
 * path, decompresses it and compares the bytes, gathering script hashes on the way to compare with
 * the table's own list. Lookup results are compared as pointers, so two spellings of a path must
 * reach the same entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "src/platform/page_assets.h"

using namespace zarvo::platform;
namespace fs = std::filesystem;

#ifndef ZARVO_PAGE_DIR_FOR_TESTS
#error "the test needs the embedded page's folder"
#endif

TEST(PageAssets, EveryBuiltFileIsEmbeddedAndDecompressesToItsBytes) {
  const fs::path dir = ZARVO_PAGE_DIR_FOR_TESTS;
  std::size_t files = 0;
  std::vector<std::string> hashes;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // The key is the path below the folder with a leading slash: `assets/a.js` is looked up as
    // `/assets/a.js`.
    std::string rel = "/" + fs::relative(e.path(), dir).generic_string();
    const PageAsset* a = find_page_asset(kPageAssets, rel);
    ASSERT_NE(a, nullptr) << rel;
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<std::uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto got = decompress_asset(*a);
    ASSERT_TRUE(got) << rel;
    EXPECT_EQ(*got, want) << rel;
    if (rel.ends_with(".js") || rel.ends_with(".mjs")) {
      unsigned char d[SHA256_DIGEST_LENGTH];
      SHA256(want.data(), want.size(), d);
      unsigned char b64[64];
      // A 32-byte digest encodes to 44 characters plus a terminating NUL, which fits in 64; the
      // returned length leaves the NUL out.
      int n = EVP_EncodeBlock(b64, d, sizeof d);
      hashes.push_back("'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'");
    }
  }
  // The walk only shows that no file is missing from the table; the equal count rules out extra
  // entries.
  EXPECT_EQ(kPageAssets.count, files);
  // Directory order is unspecified, so the hashes are sorted; the table has to list its own in
  // sorted order to compare equal.
  std::sort(hashes.begin(), hashes.end());
  std::vector<std::string> listed(kPageAssets.script_hashes, kPageAssets.script_hashes + kPageAssets.script_hash_count);
  EXPECT_EQ(listed, hashes);
  // 53 is two quotes, the 7 characters of `sha256-` and 44 of base64.
  for (auto& h : listed) EXPECT_EQ(h.size(), 53u);
}

TEST(PageAssets, LookupIgnoresTheQueryAndAnswersNothingForUnknownPaths) {
  const PageAsset* entry = find_page_asset(kPageAssets, "/index.html");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(find_page_asset(kPageAssets, "/index.html?print-preview&theme=dark&lang=th"), entry);
  EXPECT_EQ(find_page_asset(kPageAssets, "/"), entry);
  EXPECT_EQ(find_page_asset(kPageAssets, "/nothing-here.js"), nullptr);
  EXPECT_EQ(find_page_asset(kPageAssets, "/INDEX.HTML"), nullptr);
  EXPECT_EQ(find_page_asset(kPageAssets, "/../index.html"), nullptr);
}

TEST(PageAssets, ContentTypes) {
  EXPECT_EQ(content_type_for("/assets/pdf.worker.min-abc.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-abc.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-abc.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/branding/favicon.png"), "image/png");
  EXPECT_EQ(content_type_for("/x.unknown"), "application/octet-stream");
}
