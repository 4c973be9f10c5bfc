// Applying a verified patch package in one transaction: prove the base, stage and back up every
// file, then move the staged files into place behind the journal, verify, record the version and
// commit; a failed commit is rolled back at once.
#pragma once

#include <string>

#include "src/patch_engine/install_tree.h"
#include "src/patch_engine/journal.h"
#include "src/patch_engine/patch_package.h"
#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch {

struct CommitContext {
  std::string installation_dir;
  std::string version;        // the patch's version claim
  std::string uninstall_key;  // the key whose InstallLocation named the installation
};

inline constexpr const char* kOldPdfiumPath = "pdfium/bin/pdfium.dll";
inline constexpr std::uint64_t kOldPdfiumBytes = 7'849'984;

Status apply_patch(const PatcherConfig& config, const InstallDir& installation, const std::string& installed_version,
                   const PatchPackage& package, const CommitContext& context);

// Fills the transaction folder: a backup of every existing target and the staged new content of
// every file, then the first journal.
Status stage_patch_files(const PatcherConfig& config, const InstallDir& installation, int transaction_dir,
                         const PatchPackage& package, Journal& journal);

// Moves each staged file onto its target after marking it in the journal, verifies the result,
// writes the installed version and writes the committed journal (the commit point).
Status commit_patch(const PatcherConfig& config, const InstallDir& installation, int transaction_dir, Journal& journal,
                    const PatchPackage& package, const CommitContext& context);

}  // namespace zarvo::patch
