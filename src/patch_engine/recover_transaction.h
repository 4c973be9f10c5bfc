// Settling a transaction folder left in the installation: roll a committed one forward, roll an
// uncommitted one back from its verified backups, newest change first.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "src/patch_engine/install_tree.h"
#include "src/patch_engine/journal.h"
#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch {

struct RecoveryOutcome {
  std::optional<std::string> version;  // the version the installation now holds, when a journal was settled
  bool rolled_forward = false;         // the journal was committed
};

// Records the version a settled journal leaves (the uninstall key's DisplayVersion). It runs
// before the transaction folder is removed, so that a run that stops in between meets the folder
// again and records the version then; its failure ends the recovery with the folder kept.
using VersionRecorder = std::function<Status(const std::string& version)>;

// Nothing to settle gives no version. PATCH_RECOVERY_FAILED when the journal or a backup cannot be
// trusted or a restored file does not come out as its backup; PATCH_STORAGE_ERROR,
// PATCH_PATH_INVALID or UPDATE_MANIFEST_INVALID otherwise. Every failure leaves the folder and the
// journal in place for the next run.
Result<RecoveryOutcome> recover_transaction(const PatcherConfig& config, const InstallDir& installation,
                                            const VersionRecorder& record = nullptr);

// The journal's own rules: versions parse, at most 64 entries, each a patch target path unique
// ignoring case, backups named "backup/<i>" with a hexadecimal digest and at most 1 GiB.
Status check_journal(const Journal& journal);

}  // namespace zarvo::patch
