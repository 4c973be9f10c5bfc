// The product version read from an executable's version resource.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "src/patch_engine/file_version.h"
#include "src/update_protocol/error_codes.h"
#include "tests/patch/support/pe_builder.h"
#include "tests/update_protocol/support/scratch_dir.h"

namespace zarvo::testing {
namespace {

using patch::product_version_of_fd;

// Returns what product_version_of_fd says about an image given as bytes. The function takes a
// descriptor, so the bytes go through a real file in a scratch folder. `fd` is declared after
// `dir` and so is closed before the folder goes away.
update::Result<std::string> version_of(const std::string& image) {
  ScratchDir dir;
  write_file(dir / "image.exe", image);
  update::UniqueFd fd(::open((dir / "image.exe").c_str(), O_RDONLY));
  return product_version_of_fd(fd.get());
}

TEST(ProductVersion, ReadsTheProductWords) {
  struct Case {
    const char* name;
    PeOptions options;
    const char* expected;  // nullptr: PATCH_VERSION_INVALID
  };
  // Applies one change to default options, so each row below names only what sets it apart from an
  // ordinary image.
  auto with = [](auto change) {
    PeOptions o;
    change(o);
    return o;
  };
  // The limits are tested from both sides. A fixed info block is 52 bytes long, so a length of 51
  // is one short. Padding of 1,048,576 - 92 = 1,048,484 bytes brings the whole resource to exactly
  // 1 MiB, which is still read, while padding of a full 1 MiB goes over and is refused.
  const Case cases[] = {
      {"1.0.4.0", with([](PeOptions& o) { o.product = {1, 0, 4, 0}; }), "1.0.4"},
      {"PE32 image", with([](PeOptions& o) { o.pe32plus = false; o.product = {2, 7, 65535, 0}; }), "2.7.65535"},
      {"file version differs", with([](PeOptions& o) { o.product = {1, 0, 5, 0}; o.file = {9, 9, 9, 9}; }), "1.0.5"},
      {"fourth part not zero", with([](PeOptions& o) { o.product = {1, 0, 4, 1}; }), nullptr},
      {"no version resource", with([](PeOptions& o) { o.with_version_resource = false; }), nullptr},
      {"wrong signature", with([](PeOptions& o) { o.signature = 0xFEEF04BC; }), nullptr},
      {"fixed info too short", with([](PeOptions& o) { o.value_length = 51; }), nullptr},
      {"other key", with([](PeOptions& o) { o.key = "VS_VERSION_INFX"; }), nullptr},
      {"resource above 1 MiB", with([](PeOptions& o) { o.resource_padding = 1'048'576; }), nullptr},
      {"resource of exactly 1 MiB", with([](PeOptions& o) { o.resource_padding = 1'048'576 - 92; }), "1.0.4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto version = version_of(build_pe(c.options));
    if (c.expected != nullptr) {
      ASSERT_TRUE(version.ok());
      EXPECT_EQ(version.value(), c.expected);
    } else {
      ASSERT_FALSE(version.ok());
      EXPECT_EQ(version.error(), update::codes::kVersionInvalid);
    }
  }
}

TEST(ProductVersion, DamagedImagesAreRefused) {
  const std::string good = build_pe();
  std::string not_mz = good;
  not_mz[0] = 'X';
  std::string bad_pe = good;
  bad_pe[0x80] = 'Q';
  std::string far_header = good;
  // The four bytes from 0x3C hold the little-endian offset of the PE header. A last byte of 0x7F
  // makes it at least 0x7F000000, still positive as a signed 32-bit number but far past the end of
  // the image.
  far_header[0x3C] = '\xFF';
  far_header[0x3F] = '\x7F';
  const std::string images[] = {"", "MZ", not_mz, bad_pe, far_header, good.substr(0, 0x200), good.substr(0, good.size() - 0x150)};
  for (const auto& image : images) {
    SCOPED_TRACE(image.size());
    auto version = version_of(image);
    ASSERT_FALSE(version.ok());
    EXPECT_EQ(version.error(), update::codes::kVersionInvalid);
  }
  // The undamaged image must still be read, which shows that the refusals above come from the
  // damage and not from the builder.
  EXPECT_EQ(version_of(good).value(), "1.0.4");
}

}  // namespace
}  // namespace zarvo::testing
