// Checks on an installation after the patcher has settled it.
#pragma once

#include <string>

#include "tests/patch/support/patch_fixture.h"

namespace zarvo::testing {

// The product version of the installed "zarvo-pdf.exe", or "" when it cannot be read.
std::string installed_program_version(const PatchFixture& fx);

// No transaction folder, every patched file all-old or all-new as `expected` says, and the
// recorded DisplayVersion equal to the installed program's version.
void expect_settled(const PatchFixture& fx, const PatchSpec& spec, PatchFixture::State expected);

}  // namespace zarvo::testing
