/*
 * Judges an installation by what is on disk: the version comes from the executable's own resource
 * and is compared with the recorded one.
 */
#include "tests/patch/support/settled_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "src/patch_engine/file_version.h"
#include "src/patch_engine/transaction_dir.h"

namespace zarvo::testing {

std::string installed_program_version(const PatchFixture& fx) {
  update::UniqueFd fd(::open(fx.file("zarvo-pdf.exe").c_str(), O_RDONLY));
  if (!fd.valid()) return "";
  auto version = patch::product_version_of_fd(fd.get());
  return version ? version.value() : "";
}

void expect_settled(const PatchFixture& fx, const PatchSpec& spec, PatchFixture::State expected) {
  EXPECT_FALSE(exists_nofollow(fx.file(patch::kTransactionDirName)));
  EXPECT_STREQ(state_name(fx.state(spec)), state_name(expected));
  // An unreadable program gives "" on the right, so a recorded version then fails the comparison.
  EXPECT_EQ(fx.display_version(), installed_program_version(fx));
}

}  // namespace zarvo::testing
