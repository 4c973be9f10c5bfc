// The patcher's run, in this process: base checks, staging, commit, verification, rollback after
// a failed commit, and the version recorded afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "patch/testing/fault_plan.h"
#include "src/patch_engine/apply_patch.h"
#include "src/patch_engine/installation_lock.h"
#include "src/patch_engine/patch_package.h"
#include "src/patch_engine/run_patcher.h"
#include "src/patch_engine/transaction_dir.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/verify_manifest.h"
#include "tests/patch/support/patch_fixture.h"
#include "tests/patch/support/pe_builder.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
namespace codes = update::codes;
using patch::IoOp;
using patch::RunOutcome;
using Plan = patch::testing::FaultPlan;

// One patch run on a fresh installation. fx is declared first because spec and config are
// initialised from it. A test changes the three as it needs and then calls run().
struct PatchRun {
  PatchFixture fx;
  PatchSpec spec = fx.default_spec();
  patch::PatcherConfig config = fx.patcher_config();

  // The package and the manifest are written from spec at this moment, replacing whatever was
  // there. Tests that need their own manifest file, or none, therefore call patch_main directly.
  RunOutcome run() {
    fx.write_package(spec);
    fx.write_manifest(spec);
    return patch::patch_main({fx.install_dir(), fx.package_path(), fx.manifest_path()}, config);
  }
  // Installs an empty fault plan and returns it. config shares it, so faults added after this call
  // still reach the run; a second call would replace the plan.
  std::shared_ptr<Plan> plan() {
    auto p = std::make_shared<Plan>();
    config.faults = p;
    return p;
  }
  // Holds both after a refusal before any change and after a complete rollback, so the tests use
  // the error code to tell which of them happened.
  void expect_untouched() {
    EXPECT_EQ(fx.state(spec), PatchFixture::State::Old);
    EXPECT_FALSE(exists_nofollow(fx.file(patch::kTransactionDirName)));
  }
};

// Returns the permission bits with setuid, setgid and sticky, without the file type. Links are
// followed, and a path that does not exist gives 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ApplyPatch, CommitsEveryFileAndRecordsTheVersion) {
  PatchRun r;
  const mode_t old_umask = ::umask(077);  // the starter's umask does not narrow new folders
  // Changing the owner needs root rights, so the test stops here without them. The two ids differ
  // so that swapping user and group would show, and 0640 differs from the 0644 that added files
  // get.
  ASSERT_EQ(::chown(r.fx.file("notices/a.txt").c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(r.fx.file("notices/a.txt").c_str(), 0640), 0);
  const RunOutcome outcome = r.run();
  ::umask(old_umask);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_code;
  EXPECT_EQ(r.fx.state(r.spec), PatchFixture::State::New);
  EXPECT_FALSE(exists_nofollow(r.fx.file(patch::kTransactionDirName)));
  EXPECT_EQ(r.fx.display_version(), "1.0.5");
  // With the umask of 077 applied, a folder created as 0755 would end up as 0700.
  EXPECT_EQ(mode_of(r.fx.file("notices/new")), 0755u);
  EXPECT_EQ(read_file(r.fx.file("notices/old.txt")), r.fx.old_files["notices/old.txt"]);
  // The new files keep the owner and mode of the files they replace; added files get 0644.
  struct stat st {};
  ASSERT_EQ(::stat(r.fx.file("notices/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(mode_of(r.fx.file("zarvo-pdf.exe")), 0755u);
  EXPECT_EQ(mode_of(r.fx.file("notices/new/c.txt")), 0644u);
  // The lock file stays behind, empty.
  EXPECT_EQ(read_file(r.fx.file(patch::kLockFileName)), "");
}

TEST(ApplyPatch, InstalledVersionMustFitTheBase) {
  struct Case {
    const char* name;
    const char* base;
    const char* version;
    const char* expected;
  };
  const Case cases[] = {
      {"installed equals base", "1.0.4", "1.0.5", nullptr},
      {"installed above base", "1.0.2", "1.0.5", nullptr},
      {"installed below base", "1.0.5", "1.0.6", codes::kBaseMismatch},
      {"installed equals version", "1.0.2", "1.0.4", codes::kBaseMismatch},
      {"installed above version", "1.0.1", "1.0.2", codes::kBaseMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchRun r;
    r.spec.base_version = c.base;
    r.spec.version = c.version;
    // The program image has to carry the patch's own version, or the accepted cases would fail the
    // version check after the commit, as in WrongProgramVersionIsRolledBack.
    r.spec.files[0].content = program_image(c.version, 100, 3);
    const RunOutcome outcome = r.run();
    if (c.expected == nullptr) {
      EXPECT_EQ(outcome.exit_code, 0) << outcome.error_code;
      EXPECT_EQ(r.fx.state(r.spec), PatchFixture::State::New);
    } else {
      EXPECT_EQ(outcome.exit_code, 1);
      EXPECT_EQ(outcome.error_code, c.expected);
      r.expect_untouched();
    }
  }
}

TEST(ApplyPatch, RefusedBeforeAnyChangeStillRecordsTheInstalledVersion) {
  PatchRun r;
  // With the size unchanged, only the digest can reveal the difference.
  write_file(r.fx.file("java/bin/java.exe"), "java runtime bytez");  // same size, other digest
  // A wrong value is planted so that the 1.0.4 found at the end must have been written by the
  // refused run.
  r.fx.set_value(1, "DisplayVersion", platform::kRegSz, utf16le("0.0.1"));
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.error_code, codes::kBaseMismatch);
  EXPECT_EQ(outcome.exit_code, 1);
  r.expect_untouched();
  EXPECT_EQ(r.fx.display_version(), "1.0.4");
}

// The installed 1.0.4 lies above base 1.0.3, so the version rule is met and the outcome depends on
// the library file.
TEST(ApplyPatch, OldRenderingLibraryIsCheckedForBase103Only) {
  const std::string library(7'849'984, 'p');
  struct Case {
    const char* name;
    std::string content;
    const char* expected;
  };
  const Case cases[] = {
      {"matching library", library, nullptr},
      {"one byte longer", library + "p", codes::kBaseMismatch},
      {"missing", "", codes::kBaseMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchRun r;
    r.spec.base_version = "1.0.3";
    // Replaces the compiled-in digest with that of the generated content, so the test does not
    // need the real library.
    r.config.old_pdfium_sha256 = sha256_of(library);
    // Empty content means that the file is not created, which is the "missing" case.
    if (!c.content.empty()) write_file(r.fx.file("pdfium/bin/pdfium.dll"), c.content);
    const RunOutcome outcome = r.run();
    // A successful run leaves error_code empty, so a null expectation is compared as "".
    EXPECT_EQ(outcome.error_code, c.expected == nullptr ? "" : c.expected);
  }
  // The compiled-in digest is not the test library's: base 1.0.3 is refused with it.
  PatchRun r;
  r.spec.base_version = "1.0.3";
  r.config.old_pdfium_sha256 = patch::production_patcher_config().old_pdfium_sha256;
  write_file(r.fx.file("pdfium/bin/pdfium.dll"), library);
  // The setup equals the "matching library" case except for the digest, so the digest alone causes
  // the refusal.
  EXPECT_EQ(r.run().error_code, codes::kBaseMismatch);
}

// Each case damages the fixture before the run. Wherever the obstacle sits, at the target itself
// or at a folder above it, the patcher must refuse without following links and without leaving its
// transaction folder.
TEST(ApplyPatch, TargetsOfTheWrongKind) {
  struct Case {
    const char* name;
    std::function<void(PatchFixture&)> make;
    const char* expected;
  };
  const Case cases[] = {
      {"target is a folder",
       [](PatchFixture& fx) {
         fs::remove(fx.file("notices/a.txt"));
         // Creating inner makes notices/a.txt a folder that is not empty, so it could not be
         // replaced by a plain rename either.
         fs::create_directories(fx.file("notices/a.txt/inner"));
       },
       codes::kPathInvalid},
      {"target is a symbolic link",
       [](PatchFixture& fx) {
         fs::remove(fx.file("notices/a.txt"));
         write_file(fx.root() + "/elsewhere.txt", "elsewhere");
         fs::create_symlink(fx.root() + "/elsewhere.txt", fx.file("notices/a.txt"));
       },
       codes::kPathInvalid},
      {"folder on the way is a link",
       [](PatchFixture& fx) {
         fs::create_directories(fx.root() + "/other-new");
         fs::create_directory_symlink(fx.root() + "/other-new", fx.file("notices/new"));
       },
       codes::kPathInvalid},
      {"folder on the way is a file",
       [](PatchFixture& fx) { write_file(fx.file("notices/new"), "a file where a folder belongs"); }, codes::kPathInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchRun r;
    c.make(r.fx);
    const std::string before = r.fx.file("notices/a.txt");
    const RunOutcome outcome = r.run();
    EXPECT_EQ(outcome.error_code, c.expected);
    // expect_untouched() does not fit here, since the case itself has changed the old
    // installation. The transaction folder and the program file are checked instead.
    EXPECT_FALSE(exists_nofollow(r.fx.file(patch::kTransactionDirName)));
    EXPECT_EQ(read_file(r.fx.file("zarvo-pdf.exe")), r.fx.old_files["zarvo-pdf.exe"]);
    EXPECT_FALSE(fs::exists(r.fx.root() + "/other-new/c.txt"));
    // True in the case where a.txt was made a link; the file it points to must keep its content.
    if (fs::is_symlink(before)) {
      EXPECT_EQ(read_file(r.fx.root() + "/elsewhere.txt"), "elsewhere");
    }
  }
}

// Staged files are written on worker threads once every entry is examined: a staged file that
// cannot be written still fails the staging before a later entry's target of the wrong kind.
TEST(ApplyPatch, EarlierStagedFileThatCannotBeWrittenDecidesTheError) {
  PatchRun r;
  fs::remove(r.fx.file("notices/a.txt"));
  // On its own this folder would give kPathInvalid, as the previous test shows.
  fs::create_directories(r.fx.file("notices/a.txt/inner"));
  // The first write after the folders are created belongs to a staged file, and its ENOSPC must
  // win over the folder standing in for notices/a.txt.
  r.plan()->io = Plan::IoFault{IoOp::Write, 1, ENOSPC, false, "apply-folders-created"};
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.error_code, codes::kStorageError);
  EXPECT_FALSE(exists_nofollow(r.fx.file(patch::kTransactionDirName)));
  EXPECT_EQ(read_file(r.fx.file("zarvo-pdf.exe")), r.fx.old_files["zarvo-pdf.exe"]);
  EXPECT_TRUE(fs::is_directory(r.fx.file("notices/a.txt/inner")));
}

TEST(ApplyPatch, ForeignTransactionFolderIsNotTouched) {
  PatchRun r;
  auto manifest_path = r.fx.write_manifest(r.spec);
  (void)manifest_path;
  // The folder holds a file but no journal, so nothing shows that it belongs to the patcher.
  write_file(r.fx.file(".zarvo-patch-transaction/someone.txt"), "theirs");
  // The steps are called one by one because patch_main settles a left-over transaction folder at
  // its start, and apply_patch would then not meet this one.
  auto installation = open_installation(r.fx, r.config);
  auto manifest = update::verify_manifest(r.fx.manifest_token(r.spec), r.config.protocol);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  auto package = patch::read_patch_package(r.config, r.fx.write_package(r.spec), manifest.value(),
                                           r.config.protocol.verification_key_pem);
  ASSERT_TRUE(package.ok()) << package.error();
  auto applied = patch::apply_patch(r.config, installation, "1.0.4", package.value(),
                                    {installation.path, "1.0.5", update::kUninstallKeys[1]});
  ASSERT_FALSE(applied.ok());
  // The error asks for recovery instead of clearing the folder, and the next check proves that the
  // foreign file survived.
  EXPECT_EQ(applied.error(), codes::kRecoveryRequired);
  EXPECT_EQ(read_file(r.fx.file(".zarvo-patch-transaction/someone.txt")), "theirs");
  EXPECT_EQ(r.fx.state(r.spec), PatchFixture::State::Old);
}

// The payloads are copied from the package file when they are staged: a file changed after it was
// read and hashed is refused there, and nothing of the installation changes.
TEST(ApplyPatch, PackageChangedAfterItWasReadIsRefused) {
  PatchRun r;
  r.fx.write_manifest(r.spec);
  // patch_main offers no gap between reading and applying the package, so the test takes the steps
  // itself and rewrites the file between them.
  auto installation = open_installation(r.fx, r.config);
  auto manifest = update::verify_manifest(r.fx.manifest_token(r.spec), r.config.protocol);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  const std::string path = r.fx.write_package(r.spec);
  auto package = patch::read_patch_package(r.config, path, manifest.value(), r.config.protocol.verification_key_pem);
  ASSERT_TRUE(package.ok()) << package.error();
  // The same bytes written again in place: the content is unchanged, the file is not.
  write_file(path, r.fx.package_bytes(r.spec));
  auto applied = patch::apply_patch(r.config, installation, "1.0.4", package.value(),
                                    {installation.path, "1.0.5", update::kUninstallKeys[1]});
  ASSERT_FALSE(applied.ok());
  // The bytes are equal, so a comparison of content alone would not have refused the package.
  EXPECT_EQ(applied.error(), codes::kChecksumFailed);
  r.expect_untouched();
}

// The package and the manifest agree with each other, since both are written from spec. The fault
// lies in the program image, which says 1.0.6 while the patch is for 1.0.5, so it surfaces once
// the files are in place.
TEST(ApplyPatch, WrongProgramVersionIsRolledBack) {
  PatchRun r;
  ASSERT_EQ(::chown(r.fx.file("notices/a.txt").c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(r.fx.file("notices/a.txt").c_str(), 0640), 0);
  r.spec.files[0].content = program_image("1.0.6", 100, 4);
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.error_code, codes::kVersionInvalid);
  EXPECT_EQ(outcome.exit_code, 1);
  r.expect_untouched();
  EXPECT_EQ(r.fx.display_version(), "1.0.4");
  struct stat st {};
  // A rollback has to bring back the owner and the mode as well as the bytes.
  ASSERT_EQ(::stat(r.fx.file("notices/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Entries in several folders, back and forth, with the same name in two folders and folders
// that do not exist yet: each file is backed up from, moved into and restored to its own folder,
// whether the commit succeeds or is rolled back.
TEST(ApplyPatch, EachEntryUsesItsOwnFolder) {
  for (const bool roll_back : {false, true}) {
    SCOPED_TRACE(roll_back ? "rolled back" : "committed");
    PatchRun r;
    for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{
             {"notices/x/same.txt", "old same in x\n"}, {"notices/y/same.txt", "old same in y, longer\n"}}) {
      write_file(r.fx.file(path), content);
      // Recorded as old content too, so that the fixture's picture of the old installation
      // includes the two extra files.
      r.fx.old_files[path] = content;
    }
    // The entries jump between folders x, z, y, x, z and notices. A folder kept over from the
    // previous entry would therefore put a file in the wrong place.
    r.spec.files = {
        {"zarvo-pdf.exe", program_image(roll_back ? "1.0.6" : "1.0.5", 5000, 2)},
        {"notices/x/same.txt", "new same in x\n"},
        {"notices/z/new.txt", "new in a new folder\n"},
        {"notices/y/same.txt", "new same in y\n"},
        {"notices/x/added.txt", "added beside same in x\n"},
        {"notices/z/other.txt", "second new in the new folder\n"},
        {"notices/a.txt", "new notice a\n"},
    };
    const RunOutcome outcome = r.run();
    if (roll_back) {
      EXPECT_EQ(outcome.error_code, codes::kVersionInvalid);
      r.expect_untouched();
      EXPECT_EQ(read_file(r.fx.file("notices/x/same.txt")), "old same in x\n");
      EXPECT_EQ(read_file(r.fx.file("notices/y/same.txt")), "old same in y, longer\n");
      // Added files have no backup, so undoing them means removing them.
      EXPECT_FALSE(exists_nofollow(r.fx.file("notices/x/added.txt")));
      EXPECT_FALSE(exists_nofollow(r.fx.file("notices/z/new.txt")));
    } else {
      EXPECT_EQ(outcome.exit_code, 0) << outcome.error_code;
      EXPECT_EQ(r.fx.state(r.spec), PatchFixture::State::New);
      EXPECT_EQ(read_file(r.fx.file("notices/y/same.txt")), "new same in y\n");
      EXPECT_EQ(read_file(r.fx.file("notices/z/other.txt")), "second new in the new folder\n");
      // The file name without its folder must not turn up in the installation root or directly in
      // notices.
      EXPECT_FALSE(exists_nofollow(r.fx.file("same.txt")));
      EXPECT_FALSE(exists_nofollow(r.fx.file("notices/same.txt")));
      EXPECT_FALSE(exists_nofollow(r.fx.file(patch::kTransactionDirName)));
    }
    // This file is not in the patch, so it must be the same in both rounds.
    EXPECT_EQ(read_file(r.fx.file("notices/old.txt")), r.fx.old_files["notices/old.txt"]);
  }
}

// The installed files are hashed on worker threads while the moves are flushed: a file that does
// not match still ends the commit with UPDATE_CHECKSUM_FAILED and a rollback, and a failed flush
// is still reported before it.
TEST(ApplyPatch, InstalledFileThatDoesNotMatchIsRolledBack) {
  // Both cases tamper with a staged file, and the second also fails the flush. With both faults
  // present, the storage error is the one to be reported.
  struct Case {
    const char* name;
    bool flush_fails;
    const char* expected;
  };
  const Case cases[] = {{"flush succeeds", false, codes::kChecksumFailed}, {"flush fails", true, codes::kStorageError}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchRun r;
    auto plan = r.plan();
    // The two signal files lie outside the installation: the run creates reached when it pauses,
    // and waits until release appears.
    const std::string reached = r.fx.root() + "/reached";
    const std::string release = r.fx.root() + "/release";
    // Paused once every move is named in the journal, before the first move: the staged notice
    // is changed in place (same size), so the file moved into place does not match its entry.
    plan->points.push_back({Plan::PointAction::Kind::Pause, "commit-intent-written", 1, reached, release});
    // The first flush after that is the one of the moves.
    if (c.flush_fails) plan->io = Plan::IoFault{IoOp::Fsync, 1, EIO, false, "commit-intent-written"};
    // The thread has to exist before run(), which blocks this one while it is paused.
    std::thread tamper([&] {
      // Waits at most 6000 * 10 ms, about a minute, so that a run which does not reach the pause
      // cannot hang the join below.
      for (int i = 0; i < 6000 && !exists_nofollow(reached); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const std::string staged = r.fx.file(std::string(patch::kTransactionDirName) + "/stage/1");
      std::string content = read_file(staged);
      // Flips one bit and keeps the length; an 'a' (0x61) would become 'A' (0x41). The digest is
      // then the only thing that differs.
      if (!content.empty()) content[0] ^= 0x20;
      // Opened without O_TRUNC and written from offset 0, so the file stays the same inode with
      // the same size.
      update::UniqueFd fd(::open(staged.c_str(), O_WRONLY | O_CLOEXEC));
      if (fd.valid()) (void)!::pwrite(fd.get(), content.data(), content.size(), 0);
      // Closed before the release, so no writer has the file open when the commit continues.
      fd.reset();
      // Written even if the tampering did not work, because the run would otherwise stay paused.
      write_file(release, "");
    });
    const RunOutcome outcome = r.run();
    // Joined before the checks, as the thread uses variables of this loop round by reference.
    tamper.join();
    EXPECT_EQ(outcome.error_code, c.expected);
    EXPECT_EQ(outcome.exit_code, 1);
    r.expect_untouched();
    EXPECT_EQ(r.fx.display_version(), "1.0.4");
  }
}

TEST(ApplyPatch, BackupsAreCopiedWhereLinksAreRefused) {
  PatchRun r;
  ASSERT_EQ(::chown(r.fx.file("notices/a.txt").c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(r.fx.file("notices/a.txt").c_str(), 0640), 0);
  // EXDEV is what link() reports across file systems. A hard-linked backup keeps owner and mode
  // because it is the same inode, whereas a copy is a new file that must be given them, so the
  // checks below matter here.
  r.plan()->io = Plan::IoFault{IoOp::Link, 1, EXDEV, true, ""};
  r.spec.files[0].content = program_image("1.0.6", 100, 4);  // forces the rollback
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.error_code, codes::kVersionInvalid);
  r.expect_untouched();
  struct stat st {};
  ASSERT_EQ(::stat(r.fx.file("notices/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(mode_of(r.fx.file("zarvo-pdf.exe")), 0755u);
}

// At this point the files are moved and the registry holds the new version, yet without the
// committed journal the transaction still counts as open and is undone.
TEST(ApplyPatch, FailedCommitPointRollsEverythingBack) {
  PatchRun r;
  // The next rename after the registry write is the committed journal's.
  r.plan()->io = Plan::IoFault{IoOp::Rename, 1, EIO, false, "registry-written"};
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.error_code, codes::kStorageError);
  r.expect_untouched();
  // The registry already said 1.0.5 when the rename failed, so 1.0.4 shows that the value was set
  // back.
  EXPECT_EQ(r.fx.display_version(), "1.0.4");
}

// Once the committed journal is in place the decision has been made, and a later error must lead
// forward to the new version, not back.
TEST(ApplyPatch, FlushFailureAfterTheCommitPointKeepsTheCommit) {
  PatchRun r;
  // The committed journal is in place; the flush of its folder fails.
  auto plan = r.plan();
  plan->io = Plan::IoFault{IoOp::Fsync, 1, EIO, false, "commit-journal-written"};
  plan->trace_path = r.fx.root() + "/trace.txt";
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_code;
  // The commit itself reported the failure (it never reached its end); the rollback rolled forward.
  const std::string trace = read_file(plan->trace_path);
  // Proves that the fault really struck; without it the run would succeed for the ordinary reason
  // and show nothing.
  EXPECT_NE(trace.find("io-fault"), std::string::npos);
  EXPECT_EQ(trace.find("point commit-point-passed"), std::string::npos);
  EXPECT_EQ(r.fx.state(r.spec), PatchFixture::State::New);
  EXPECT_FALSE(exists_nofollow(r.fx.file(patch::kTransactionDirName)));
  EXPECT_EQ(r.fx.display_version(), "1.0.5");
}

TEST(ApplyPatch, TargetThatCannotBeExaminedStopsTheStaging) {
  PatchRun r;
  // A target that cannot be examined must not be taken for one that does not exist, since it would
  // then be staged as an added file without a backup.
  r.plan()->io = Plan::IoFault{IoOp::Stat, 1, EACCES, false, "apply-folders-created"};
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.error_code, codes::kStorageError);
  r.expect_untouched();
}

TEST(ApplyPatch, CommittedFolderThatCannotBeRemovedIsRolledForwardNextTime) {
  PatchRun r;
  // The commit point has passed, so failing to clean up does not turn the run into an error; the
  // folder stays for the next run.
  r.plan()->io = Plan::IoFault{IoOp::Unlink, 1, EIO, true, "commit-point-passed"};
  const RunOutcome first = r.run();
  EXPECT_EQ(first.exit_code, 0) << first.error_code;
  EXPECT_TRUE(exists_nofollow(r.fx.file(patch::kTransactionDirName + std::string("/journal.json"))));
  EXPECT_EQ(r.fx.state(r.spec), PatchFixture::State::New);

  r.config.faults = nullptr;
  // The planted version makes it visible that the second run records 1.0.5 again.
  r.fx.set_value(1, "DisplayVersion", platform::kRegSz, utf16le("0.0.1"));
  // The manifest path does not exist, so this run cannot apply a patch. The removed folder and the
  // recorded version must come from settling the old transaction.
  const RunOutcome second =
      patch::patch_main({r.fx.install_dir(), r.fx.package_path(), r.fx.root() + "/no-manifest.jwt"}, r.config);
  EXPECT_EQ(second.error_code, codes::kPackageInvalid);
  EXPECT_FALSE(exists_nofollow(r.fx.file(patch::kTransactionDirName)));
  EXPECT_EQ(r.fx.display_version(), "1.0.5");
}

TEST(ApplyPatch, LeftOverTransactionIsSettledBeforeTheManifestIsRead) {
  PatchRun r;
  r.plan()->points = {{Plan::PointAction::Kind::Fail, "registry-set", 1, "", ""}};
  const RunOutcome first = r.run();  // the commit fails at the registry write and is rolled back
  EXPECT_EQ(first.error_code, codes::kRegistryError);
  r.expect_untouched();

  // A transaction folder without journal (a run stopped while creating it) and a missing manifest:
  // the folder is removed, then the manifest is found missing.
  fs::create_directories(r.fx.file(".zarvo-patch-transaction/stage"));
  r.config.faults = nullptr;
  // The missing manifest ends the run early, so the folder can only have gone if it was settled
  // before the manifest was read.
  const RunOutcome second =
      patch::patch_main({r.fx.install_dir(), r.fx.package_path(), r.fx.root() + "/no-manifest.jwt"}, r.config);
  EXPECT_EQ(second.error_code, codes::kPackageInvalid);
  // This also checks that the folder created above is gone.
  r.expect_untouched();
}

TEST(PatchMain, ArgumentsInstallationAndManifestFile) {
  {
    PatchRun r;
    // Exactly three arguments are accepted; the cases pass two, four and none.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {r.fx.install_dir(), r.fx.package_path()},
             {r.fx.install_dir(), r.fx.package_path(), r.fx.manifest_path(), "extra"},
             {}}) {
      const RunOutcome outcome = patch::patch_main(args, r.config);
      EXPECT_EQ(outcome.error_code, codes::kArgumentsInvalid);
      EXPECT_EQ(outcome.exit_code, 1);
    }
    // No lock file means that the run stopped before it touched the installation.
    EXPECT_FALSE(exists_nofollow(r.fx.file(patch::kLockFileName)));
  }
  {
    PatchRun r;
    // The registered location now differs from the folder passed as the argument, so that folder
    // does not count as a supported installation.
    r.fx.set_install_location(1, r.fx.program_files() + "/Elsewhere");
    const RunOutcome outcome = r.run();
    EXPECT_EQ(outcome.error_code, codes::kInstallationUnsupported);
    EXPECT_FALSE(exists_nofollow(r.fx.file(patch::kLockFileName)));
  }
  {
    // White space around the token is trimmed; the size limit counts it.
    PatchRun r;
    r.fx.write_package(r.spec);
    const std::string token = r.fx.manifest_token(r.spec);
    // The padding brings the file to 2 + token + (131072 - token - 2) = 131072 bytes, exactly the
    // largest size accepted.
    const std::string padded = " \t" + token + std::string(131'072 - token.size() - 2, '\n');
    write_file(r.fx.manifest_path(), padded);
    EXPECT_EQ(patch::patch_main({r.fx.install_dir(), r.fx.package_path(), r.fx.manifest_path()}, r.config).exit_code, 0);
  }
  {
    PatchRun r;
    r.fx.write_package(r.spec);
    const std::string token = r.fx.manifest_token(r.spec);
    // One byte over the limit. The trimmed token would be valid, so the refusal shows that the
    // size is taken before trimming.
    write_file(r.fx.manifest_path(), token + std::string(131'073 - token.size(), ' '));
    EXPECT_EQ(patch::patch_main({r.fx.install_dir(), r.fx.package_path(), r.fx.manifest_path()}, r.config).error_code,
              codes::kPackageInvalid);
    // The byte 0xFF does not occur in UTF-8 text and is not white space, so it is not trimmed
    // away; the file is well below the size limit this time.
    write_file(r.fx.manifest_path(), token + "\xff");
    EXPECT_EQ(patch::patch_main({r.fx.install_dir(), r.fx.package_path(), r.fx.manifest_path()}, r.config).error_code,
              codes::kPackageInvalid);
    r.expect_untouched();
  }
}

TEST(PatchMain, SecondRunOnTheSameInstallationIsBusy) {
  PatchRun r;
  // Old content in the lock file does not mean that the lock is held, and it must survive the run.
  write_file(r.fx.file(patch::kLockFileName), "left by an earlier run");
  auto installation = open_installation(r.fx, r.config);
  // held keeps the lock until the end of the test. Both parties are in one process here, so the
  // lock must conflict between two separate openings, which classic fcntl record locks would not
  // do.
  auto held = patch::lock_installation(r.config, installation);
  ASSERT_TRUE(held.ok());
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.error_code, codes::kBusy);
  EXPECT_EQ(outcome.exit_code, 1);
  r.expect_untouched();
  EXPECT_EQ(read_file(r.fx.file(patch::kLockFileName)), "left by an earlier run");
}

TEST(PatchMain, LockFileThatIsALinkIsRefused) {
  PatchRun r;
  write_file(r.fx.root() + "/target.lock", "x");
  // Opening the lock through the link would reach a file outside the installation.
  fs::create_symlink(r.fx.root() + "/target.lock", r.fx.file(patch::kLockFileName));
  EXPECT_EQ(r.run().error_code, codes::kPathInvalid);
}

TEST(PatchMain, StartUpRecoveryFailureKeepsTheFolder) {
  PatchRun r;
  // The journal below promises a backup of 3 bytes with another digest, but this text has 25
  // bytes. The entry has intent set and is not committed, so a rollback needs the backup and
  // cannot trust it.
  write_file(r.fx.file(".zarvo-patch-transaction/backup/0"), "not what the journal says");
  write_file(r.fx.file(".zarvo-patch-transaction/journal.json"),
             R"({"fromVersion":"1.0.4","version":"1.0.5","committed":false,"entries":[{"path":"notices/a.txt","backup":{"path":"backup/0","bytes":3,"sha256":")" +
                 std::string(64, 'a') + R"("},"intent":true}]})");
  // Two attempts show that a failed recovery leaves the journal in place and that the next start
  // ends in the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const RunOutcome outcome = r.run();
    EXPECT_EQ(outcome.error_code, codes::kRecoveryFailed);
    // Exit code 2 sets a failed recovery apart from the ordinary refusals and rollbacks, which
    // give 1.
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_TRUE(exists_nofollow(r.fx.file(".zarvo-patch-transaction/journal.json")));
  }
}

}  // namespace
}  // namespace zarvo::testing
