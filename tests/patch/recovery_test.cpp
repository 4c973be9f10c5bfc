// Settling a left-over transaction: roll forward, roll back, and refuse what cannot be trusted.
#include <gtest/gtest.h>

#include <filesystem>

#include "patch/testing/fault_plan.h"
#include "src/patch_engine/journal.h"
#include "src/patch_engine/recover_transaction.h"
#include "src/patch_engine/transaction_dir.h"
#include "src/update_protocol/error_codes.h"
#include "tests/patch/support/patch_fixture.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
namespace codes = update::codes;
using namespace zarvo::patch;

// A transaction as an interrupted run leaves it: backups of the old files, the journal, and the
// installation files as far as the commit got.
struct Scenario {
  // Declared first because the members below are initialised from it, in declaration order.
  PatchFixture fx;
  PatcherConfig config = fx.patcher_config();
  std::string tx = fx.file(kTransactionDirName);
  // From version, target version, not committed, no entries. Tests change it before calling
  // `write`; later changes do not reach the disk.
  Journal journal{"1.0.4", "1.0.5", false, {}};

  // Entry with a backup of the old content of `path` (which must be one of the fixture's files).
  void add_replaced(const std::string& path, bool intent, bool moved) {
    // Backups are numbered by the entry's position, so the index is taken before the entry is
    // appended. Recovery refuses a journal whose backup number belongs to another entry.
    const std::size_t i = journal.entries.size();
    const std::string& old = fx.old_files.at(path);
    write_file(tx + "/backup/" + std::to_string(i), old);
    // Size and digest describe the old content, which lets recovery check the backup before using
    // it. `intent` is the mark that the commit was about to move this file; whether the move
    // really happened is the separate `moved` argument.
    journal.entries.push_back({path, update::FileHash{"backup/" + std::to_string(i), old.size(), sha256_of(old)}, intent});
    if (moved) write_file(fx.file(path), "new content of " + path);
  }
  // An entry without a backup stands for a file the old version did not have, so undoing it means
  // deleting the file and not restoring one.
  void add_added(const std::string& path, bool intent, bool moved) {
    journal.entries.push_back({path, std::nullopt, intent});
    if (moved) write_file(fx.file(path), "added " + path);
  }
  // Takes raw text, so that tests can store journals which `journal_text` would not produce, such
  // as one with a repeated member.
  void write_journal_text(const std::string& text) { write_file(tx + "/journal.json", text); }
  // Call this after the entries are added. It puts the journal next to the backups, which turns a
  // left-over folder into a transaction that recovery has to settle.
  void write() {
    fs::create_directories(tx + "/stage");
    fs::create_directories(tx + "/backup");
    write_journal_text(journal_text(journal));
  }
  // Opens the installation anew and passes the current `config`, so a fault plan set or cleared
  // between two calls takes effect on the next one.
  Result<RecoveryOutcome> recover() { return recover_transaction(config, open_installation(fx, config)); }
};

TEST(RecoverTransaction, NothingOrAnUnfinishedFolder) {
  Scenario s;
  auto none = s.recover();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->version.has_value());

  // A stage file without a journal: the run stopped before it recorded any change to the
  // installation. The folder is simply removed, and no version is reported since nothing was
  // settled.
  write_file(s.tx + "/stage/0", "partial");
  auto unfinished = s.recover();
  ASSERT_TRUE(unfinished.ok());
  EXPECT_FALSE(unfinished->version.has_value());
  EXPECT_FALSE(exists_nofollow(s.tx));
}

TEST(RecoverTransaction, CommittedRollsForwardWithoutLookingAtFiles) {
  Scenario s;
  s.add_replaced("notices/a.txt", true, true);
  s.journal.committed = true;
  // A backup that no longer matches does not matter once committed.
  s.write();
  // Spoils the backup after its digest went into the journal. The same damage stops a rollback,
  // but rolling forward does not need backups.
  write_file(s.tx + "/backup/0", "changed");
  auto result = s.recover();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->version, "1.0.5");
  EXPECT_TRUE(result->rolled_forward);
  EXPECT_FALSE(exists_nofollow(s.tx));
  EXPECT_EQ(read_file(s.fx.file("notices/a.txt")), "new content of notices/a.txt");
}

// Covers the combinations of mark and move in one journal. A mark says only that a move may have
// happened, so recovery must look at the file itself and accept that there may be nothing to undo.
TEST(RecoverTransaction, RollsBackOnlyWhatWasMarked) {
  Scenario s;
  s.add_replaced("zarvo-pdf.exe", true, true);     // moved: restored
  s.add_replaced("notices/a.txt", true, false);    // marked but never moved: skipped
  s.add_added("notices/new/c.txt", true, true);    // added: deleted
  s.add_added("notices/d.txt", true, false);       // never added: nothing to do
  s.add_replaced("notices/old.txt", false, false); // staged only
  s.write();
  auto result = s.recover();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->version, "1.0.4");
  EXPECT_FALSE(result->rolled_forward);
  // Goes through all files of the old version, so it would also notice damage to one the journal
  // does not name.
  for (const auto& [path, content] : s.fx.old_files) EXPECT_EQ(read_file(s.fx.file(path)), content) << path;
  EXPECT_FALSE(exists_nofollow(s.fx.file("notices/new/c.txt")));
  EXPECT_FALSE(exists_nofollow(s.tx));
}

TEST(RecoverTransaction, UnmarkedJournalChangesNothing) {
  Scenario s;
  s.add_replaced("zarvo-pdf.exe", false, false);
  s.add_added("notices/new/c.txt", false, false);
  s.write();
  // The file sits at a path the journal lists as added, but the entry carries no mark, so this
  // transaction did not put it there. Deleting it, as is done for a marked entry, would destroy
  // foreign data.
  write_file(s.fx.file("notices/new/c.txt"), "someone else's file");
  auto result = s.recover();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->version, "1.0.4");
  EXPECT_EQ(read_file(s.fx.file("notices/new/c.txt")), "someone else's file");
  EXPECT_FALSE(exists_nofollow(s.tx));
}

TEST(RecoverTransaction, RestoresLastEntryFirst) {
  // With every rename after the first failing, only the first restore happens: it must be the
  // last entry's.
  Scenario s;
  s.add_replaced("zarvo-pdf.exe", true, true);
  s.add_replaced("notices/a.txt", true, true);
  s.add_replaced("notices/old.txt", true, true);
  s.write();
  auto plan = std::make_shared<patch::testing::FaultPlan>();
  // Renames fail with EIO from the second one on. The entry at index 2 is restored by the first
  // rename, the one at index 1 meets the error, and index 0 keeps its new content.
  plan->io = patch::testing::FaultPlan::IoFault{IoOp::Rename, 2, EIO, true, ""};
  s.config.faults = plan;
  auto result = s.recover();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), codes::kStorageError);
  EXPECT_EQ(read_file(s.fx.file("notices/old.txt")), s.fx.old_files["notices/old.txt"]);
  EXPECT_NE(read_file(s.fx.file("notices/a.txt")), s.fx.old_files["notices/a.txt"]);
  EXPECT_NE(read_file(s.fx.file("zarvo-pdf.exe")), s.fx.old_files["zarvo-pdf.exe"]);
  // The journal must outlive a failed attempt, as it is the only record of what is still to be
  // restored.
  EXPECT_TRUE(exists_nofollow(s.tx + "/journal.json"));

  // The next attempt finishes the job, skipping what is already restored.
  s.config.faults = nullptr;
  auto again = s.recover();
  ASSERT_TRUE(again.ok()) << again.error();
  for (const auto& [path, content] : s.fx.old_files) EXPECT_EQ(read_file(s.fx.file(path)), content) << path;
}

TEST(RecoverTransaction, ChangedBackupStopsBeforeAnyFileIsTouched) {
  Scenario s;
  s.add_replaced("zarvo-pdf.exe", true, true);
  s.add_replaced("notices/a.txt", true, true);
  s.write();
  // Backup 1 belongs to notices/a.txt, and its content no longer fits the digest in the journal.
  // Recovery must not begin a rollback it cannot finish, so the program file, whose own backup is
  // intact, also stays as it is.
  write_file(s.tx + "/backup/1", "tampered");
  auto result = s.recover();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), codes::kRecoveryFailed);
  EXPECT_EQ(read_file(s.fx.file("zarvo-pdf.exe")), "new content of zarvo-pdf.exe");
  EXPECT_TRUE(exists_nofollow(s.tx + "/journal.json"));
}

TEST(RecoverTransaction, UntrustworthyJournals) {
  const std::string digest(64, 'a');
  // Builds one marked entry. Without a backup path the backup stays null, as for an added file;
  // without a digest the well-formed one of 64 characters is used, so a row spoils only what it
  // passes.
  auto entry = [&digest](const std::string& path, const std::string& backup_path = "", std::string sha = "") {
    OrderedJson e = {{"path", path}, {"backup", nullptr}, {"intent", true}};
    if (!backup_path.empty()) e["backup"] = {{"path", backup_path}, {"bytes", 1}, {"sha256", sha.empty() ? digest : sha}};
    return e;
  };
  auto journal = [](OrderedJson entries, std::string from = "1.0.4") {
    return OrderedJson{{"fromVersion", from}, {"version", "1.0.5"}, {"committed", false}, {"entries", entries}}.dump();
  };
  OrderedJson many = OrderedJson::array();
  // The paths run from f0 to f64 and are all different, so the rule against duplicates does not
  // come into play and the number of entries is what is tested.
  for (int i = 0; i < 65; ++i) many.push_back(entry("notices/f" + std::to_string(i) + ".txt"));
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  };
  // Nearly all rows end in the recovery code; a malformed version number has the manifest code
  // instead. The two size rows append spaces, which JSON allows after the value, so they differ
  // only in length: 131,072 bytes are accepted and 131,073 are not.
  const Case cases[] = {
      {"65 entries", journal(many), codes::kRecoveryFailed},
      {"paths differing in case", journal({entry("notices/a.txt"), entry("notices/A.txt")}), codes::kRecoveryFailed},
      {"backup number with a leading zero", journal({entry("notices/a.txt", "backup/00")}), codes::kRecoveryFailed},
      {"backup number of another entry", journal({entry("notices/a.txt"), entry("zarvo-pdf.exe", "backup/0")}),
       codes::kRecoveryFailed},
      {"backup digest of 63 characters", journal({entry("notices/a.txt", "backup/0", std::string(63, 'a'))}),
       codes::kRecoveryFailed},
      {"path outside the patch targets", journal({entry("java/bin/java.exe")}), codes::kRecoveryFailed},
      {"not JSON", "{\"fromVersion\":", codes::kRecoveryFailed},
      {"member given twice", R"({"fromVersion":"1.0.4","fromVersion":"1.0.4","version":"1.0.5","committed":false,"entries":[]})",
       codes::kRecoveryFailed},
      {"fromVersion of two parts", journal(OrderedJson::array(), "1.0"), codes::kManifestInvalid},
      {"journal of 131,073 bytes", journal(OrderedJson::array()) + std::string(131'073 - journal(OrderedJson::array()).size(), ' '),
       codes::kRecoveryFailed},
      {"journal of 131,072 bytes", journal(OrderedJson::array()) + std::string(131'072 - journal(OrderedJson::array()).size(), ' '),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new installation for each row, since the accepted journal is settled and its folder
    // removed.
    Scenario s;
    fs::create_directories(s.tx + "/backup");
    s.write_journal_text(c.text);
    auto result = s.recover();
    if (c.expected == nullptr) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_FALSE(exists_nofollow(s.tx));
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.expected);
      // A refused journal stays on disk; removing it would lose the evidence of an unsettled
      // transaction.
      EXPECT_TRUE(exists_nofollow(s.tx + "/journal.json"));
    }
  }
}

TEST(RecoverTransaction, EntryThatCannotBeExaminedIsAnErrorNotAbsent) {
  Scenario s;
  s.add_replaced("notices/a.txt", true, true);
  s.write();
  auto plan = std::make_shared<patch::testing::FaultPlan>();
  // Each stat fails with EACCES from the first one on. That says nothing about whether the file
  // exists, so recovery must report a storage error and keep the journal, not go on as if the file
  // were missing.
  plan->io = patch::testing::FaultPlan::IoFault{IoOp::Stat, 1, EACCES, true, ""};
  s.config.faults = plan;
  auto result = s.recover();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), codes::kStorageError);
  EXPECT_TRUE(exists_nofollow(s.tx + "/journal.json"));
}

}  // namespace
}  // namespace zarvo::testing

namespace zarvo::testing {
namespace {

// The callback receives the version recovery settled on, 1.0.5 when committed and 1.0.4 when
// rolled back. It has to run while the journal still exists: if the folder went first and the
// recording then failed, no later run would know that a version is still to be recorded.
TEST(RecoverTransaction, VersionIsRecordedBeforeTheFolderGoes) {
  for (bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "rolled back");
    Scenario s;
    s.add_replaced("notices/a.txt", true, true);
    s.journal.committed = committed;
    s.write();
    std::vector<std::string> recorded;
    bool folder_present = false;
    auto result = recover_transaction(s.config, open_installation(s.fx, s.config), [&](const std::string& version) {
      recorded.push_back(version);
      // Looked up inside the callback, because the folder is gone by the time
      // `recover_transaction` returns.
      folder_present = exists_nofollow(s.tx + "/journal.json");
      return Status{};
    });
    ASSERT_TRUE(result.ok());
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(recorded, std::vector<std::string>{committed ? "1.0.5" : "1.0.4"});
    EXPECT_TRUE(folder_present);
    EXPECT_FALSE(exists_nofollow(s.tx));

    // A recording that fails keeps the folder for the next run.
    Scenario again;
    again.add_replaced("notices/a.txt", true, true);
    again.journal.committed = committed;
    again.write();
    // The callback's own error comes back unchanged, for both directions, and the journal is still
    // there for another attempt.
    auto failed = recover_transaction(again.config, open_installation(again.fx, again.config),
                                      [](const std::string&) -> Status { return Error{codes::kRegistryError}; });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), codes::kRegistryError);
    EXPECT_TRUE(exists_nofollow(again.tx + "/journal.json"));
  }
}

}  // namespace
}  // namespace zarvo::testing
