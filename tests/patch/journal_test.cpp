// The journal's form and the transaction folder's primitives.
#include <gtest/gtest.h>

#include <filesystem>

#include "patch/testing/fault_plan.h"
#include "src/patch_engine/journal.h"
#include "src/patch_engine/transaction_dir.h"
#include "src/update_protocol/error_codes.h"
#include "tests/patch/support/patch_fixture.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
namespace codes = update::codes;
using namespace zarvo::patch;

InstallDir open_install(const PatchFixture& fx, const PatcherConfig& config) { return open_installation(fx, config); }

// The text is compared byte for byte, so a change in key order, in spacing or in how a missing
// backup is written (as null, not left out) fails here.
TEST(JournalText, CompactInFixedOrder) {
  Journal journal{"1.0.4", "1.0.5", false, {{"notices/a.txt", std::nullopt, false}}};
  EXPECT_EQ(journal_text(journal),
            R"({"fromVersion":"1.0.4","version":"1.0.5","committed":false,"entries":[{"path":"notices/a.txt","backup":null,"intent":false}]})");
  journal.committed = true;
  // A backup of 0 bytes is a real backup and must come out as an object, unlike the null of the
  // first entry.
  journal.entries.push_back({"zarvo-pdf.exe", update::FileHash{"backup/1", 0, std::string(64, 'a')}, true});
  EXPECT_EQ(journal_text(journal),
            R"({"fromVersion":"1.0.4","version":"1.0.5","committed":true,"entries":[{"path":"notices/a.txt","backup":null,"intent":false},)"
            R"({"path":"zarvo-pdf.exe","backup":{"path":"backup/1","bytes":0,"sha256":")" +
                std::string(64, 'a') + R"("},"intent":true}]})");
  // Reading and writing again must give the same text, which covers both kinds of entry without
  // comparing the structures field by field.
  auto back = read_journal(journal_text(journal));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(journal_text(back.value()), journal_text(journal));
}

TEST(JournalText, StrictReading) {
  // Only "backup" may be left out or null. Every other key must be there exactly once and with its
  // exact type (1 or "false" is no boolean), and unknown keys are refused both at the top and
  // inside an entry. An empty list of entries is accepted.
  const std::pair<const char*, bool> cases[] = {
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[{"path":"p","intent":true}]})", true},
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[{"path":"p","backup":null,"intent":true}]})", true},
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[]})", true},
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[{"path":"p"}]})", false},
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[{"path":"p","intent":true,"x":1}]})", false},
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[{"path":"p","intent":true,"intent":true}]})", false},
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[{"path":"p","intent":1}]})", false},
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[{"path":"p","intent":true,"backup":{"path":"b","bytes":1}}]})", false},
      {R"({"fromVersion":"1","version":"2","committed":"false","entries":[]})", false},
      {R"({"fromVersion":"1","version":"2","committed":false})", false},
      {R"({"fromVersion":"1","version":"2","committed":false,"entries":[],"extra":0})", false},
      {R"({"fromVersion":"1","fromVersion":"1","version":"2","committed":false,"entries":[]})", false},
      {R"([])", false},
      {"not json", false},
  };
  for (const auto& [text, ok] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_journal(text).ok(), ok);
  }
  // The first text has no "backup" key at all; it must read as no backup, just as null does.
  auto without_backup = read_journal(cases[0].first);
  EXPECT_FALSE(without_backup->entries[0].backup.has_value());
}

TEST(WriteJournal, ReplacesWholeAndClearsLeftOvers) {
  PatchFixture fx;
  const auto config = fx.patcher_config();
  const std::string tx = fx.file(kTransactionDirName);
  // The folder has to exist before it can be opened, since write_journal works on a descriptor of
  // the folder and not on a path.
  fs::create_directories(tx);
  update::UniqueFd dir(::open(tx.c_str(), O_RDONLY | O_DIRECTORY));
  // A partly written journal.new, as an interrupted write leaves it, must not block the next write
  // or leak into its result.
  write_file(tx + "/journal.new", "half a jour");
  Journal journal{"1.0.4", "1.0.5", false, {}};
  ASSERT_TRUE(write_journal(config, dir.get(), journal).ok());
  EXPECT_EQ(read_file(tx + "/journal.json"), journal_text(journal));
  EXPECT_FALSE(exists_nofollow(tx + "/journal.new"));

  // A folder in the place of journal.new cannot be cleared like a left-over file, so this write
  // has to fail.
  fs::create_directory(tx + "/journal.new");
  journal.committed = true;
  auto failed = write_journal(config, dir.get(), journal);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), codes::kStorageError);
  // The journal in place is still the earlier one with committed false: a failed write must not
  // change the recorded state, or recovery would take the transaction for committed.
  EXPECT_EQ(read_file(tx + "/journal.json"), journal_text(Journal{"1.0.4", "1.0.5", false, {}}));
}

TEST(RemoveTransactionDir, ChecksTheTreeBeforeDeleting) {
  // One state of the transaction folder: `make` builds it at `tx`, `expected` is the error code of
  // the removal, and `tree_kept` tells whether anything is still found at that path afterwards.
  struct Case {
    const char* name;
    std::function<void(const PatchFixture&, const std::string& tx)> make;
    const char* expected;  // nullptr: removed
    bool tree_kept;
  };
  // An absent folder counts as removed. A name that is not expected, or a link at any depth tried
  // here, gives kPathInvalid, while a plain file in the folder's place gives kStorageError. In
  // each refused case the tree stays.
  const Case cases[] = {
      {"absent", [](const PatchFixture&, const std::string&) {}, nullptr, false},
      {"ordinary tree",
       [](const PatchFixture&, const std::string& tx) {
         write_file(tx + "/journal.json", "{}");
         write_file(tx + "/backup/0", "b");
         write_file(tx + "/stage/0", "s");
         write_file(tx + "/restore-0", "r");
       },
       nullptr, false},
      {"foreign name with a plus sign",
       [](const PatchFixture&, const std::string& tx) {
         write_file(tx + "/backup/0", "b");
         write_file(tx + "/stage/a+b", "x");
       },
       codes::kPathInvalid, true},
      {"link to a folder elsewhere",
       [](const PatchFixture& fx, const std::string& tx) {
         write_file(fx.root() + "/outside/keep.txt", "keep");
         fs::create_directories(tx + "/stage");
         fs::create_directory_symlink(fx.root() + "/outside", tx + "/stage/link");
       },
       codes::kPathInvalid, true},
      {"plain file of that name",
       [](const PatchFixture&, const std::string& tx) { write_file(tx, "not a folder"); }, codes::kStorageError, true},
      {"the folder itself is a link",
       [](const PatchFixture& fx, const std::string& tx) {
         fs::create_directories(fx.root() + "/outside");
         fs::create_directory_symlink(fx.root() + "/outside", tx);
       },
       codes::kPathInvalid, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own installation, so nothing kept by a refused removal reaches the next
    // row.
    PatchFixture fx;
    const auto config = fx.patcher_config();
    const auto installation = open_install(fx, config);
    const std::string tx = fx.file(kTransactionDirName);
    c.make(fx, tx);
    auto removed = remove_transaction_dir(config, installation);
    if (c.expected == nullptr) {
      EXPECT_TRUE(removed.ok()) << removed.error();
    } else {
      ASSERT_FALSE(removed.ok());
      EXPECT_EQ(removed.error(), c.expected);
    }
    // The check does not follow links, so in the last row it asks about the link itself and not
    // the folder it points to.
    EXPECT_EQ(exists_nofollow(tx), c.tree_kept);
    // Only the row with a link inside the stage folder creates this file. Deleting through the
    // link would destroy data outside the installation.
    if (fs::exists(fx.root() + "/outside/keep.txt")) {
      EXPECT_EQ(read_file(fx.root() + "/outside/keep.txt"), "keep");
    }
    // backup/0 has a proper name and could be deleted, yet it must survive: the whole tree is
    // checked before the first deletion, so a bad name in stage also protects the backups.
    if (std::string(c.name) == "foreign name with a plus sign") {
      EXPECT_TRUE(exists_nofollow(tx + "/backup/0"));
    }
  }
}

TEST(RemoveTransactionDir, JournalGoesFirst) {
  // A removal that stops after its first deletion must leave a folder without journal (which the
  // next start-up removes), never a journal whose backups are gone.
  PatchFixture fx;
  auto config = fx.patcher_config();
  auto plan = std::make_shared<patch::testing::FaultPlan>();
  // The first unlink goes through and the second fails with EIO, which stops the removal right
  // after one deletion.
  plan->io = patch::testing::FaultPlan::IoFault{IoOp::Unlink, 2, EIO, true, ""};
  config.faults = plan;
  const auto installation = open_install(fx, config);
  const std::string tx = fx.file(kTransactionDirName);
  write_file(tx + "/backup/0", "b");
  write_file(tx + "/backup/1", "b");
  write_file(tx + "/stage/0", "s");
  write_file(tx + "/journal.json", "{}");
  auto removed = remove_transaction_dir(config, installation);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), codes::kStorageError);
  EXPECT_FALSE(exists_nofollow(tx + "/journal.json"));
  // The one deletion that succeeded was the journal's, so backups must still be there.
  EXPECT_TRUE(exists_nofollow(tx + "/backup/0") || exists_nofollow(tx + "/backup/1"));
}

}  // namespace
}  // namespace zarvo::testing
