// Record paths on disk, the installation check and file digests.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/installation.h"
#include "tests/update_protocol/support/install_fixture.h"

namespace zarvo::testing {
namespace {

using namespace zarvo::update;
namespace fs = std::filesystem;

// Runs `body` in a child process under an unprivileged user and returns its exit code.
int as_unprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, because a process that has given up its root user may no longer change
    // groups. If the switch is refused the child ends with 99, which callers expecting 0 see as a
    // failure.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(99);
    // _exit leaves without running the exit handlers or flushing the buffers copied from the test
    // process. Only the exit code comes back, so the body reports by number instead of by test
    // assertions.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(JoinRecordPath, JoinsAndRefusesLinksAndBadPaths) {
  ScratchDir dir;
  fs::create_directories(dir / "real/sub");
  fs::create_directory_symlink(dir / "real", dir / "link");
  write_file(dir / "real/sub/file.txt", "x");
  fs::create_symlink(dir / "real/sub/file.txt", dir / "real/sub/alias.txt");

  auto joined = join_record_path(dir / "real", "sub/file.txt");
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined.value(), dir / "real/sub/file.txt");

  // A middle component that does not exist joins without error.
  auto missing = join_record_path(dir / "real", "nothing/here.txt");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing.value(), dir / "real/nothing/here.txt");

  // A component that is a file makes the rest absent, not an error.
  EXPECT_TRUE(join_record_path(dir / "real", "sub/file.txt/deeper").ok());

  // The base does not exist, yet the answer is the path error: the `..` in the record path is
  // refused regardless.
  EXPECT_EQ(join_record_path("/does/not/exist", "a/../b").error(), codes::kPathInvalid);
  // Links are refused in each position: here as the last component, then as the base itself, then
  // above the base.
  EXPECT_EQ(join_record_path(dir / "real", "sub/alias.txt").error(), codes::kPathInvalid);
  EXPECT_EQ(join_record_path(dir / "link", "sub/file.txt").error(), codes::kPathInvalid);
  EXPECT_EQ(join_record_path(dir / "link/sub", "file.txt").error(), codes::kPathInvalid);
  // The joined path may name a folder; joining does not ask for a file.
  EXPECT_EQ(join_record_path(dir / "real", "sub").value(), dir / "real/sub");
}

TEST(JoinRecordPath, MountPointsCountOnlyInsideTheBase) {
  // /proc is a mount point on every Linux system; the file-system root is not counted.
  EXPECT_TRUE(is_reparse_point("/proc").value());
  EXPECT_FALSE(is_reparse_point("/").value());
  // An absent entry is a successful answer of false, not an error, which fits with joining paths
  // that do not exist yet.
  EXPECT_FALSE(is_reparse_point("/no/such/entry").value());
  // A mount point at the base or above it is passed; one inside the base, or a link anywhere, is not.
  EXPECT_EQ(join_record_path("/proc/sys", "kernel").value(), "/proc/sys/kernel");
  EXPECT_EQ(join_record_path("/proc", "sys").value(), "/proc/sys");
  // The same target joined from `/proc` above; from `/` the mount point `/proc` lies inside the
  // base and is refused.
  EXPECT_EQ(join_record_path("/", "proc/sys").error(), codes::kPathInvalid);
  // `/proc/self` is a symbolic link, so this is refused although no further mount point is
  // involved.
  EXPECT_EQ(join_record_path("/proc", "self/status").error(), codes::kPathInvalid);

  // The set-ups of ordinary machines, made with bind mounts in a private mount namespace: a
  // separate program-files volume, the installation folder mounted on its own, and mount points
  // inside the installation (a folder, a single file).
  ScratchDir dir;
  const std::string programs = dir / "programs";
  const std::string base = programs + "/Zarvo PDF";
  fs::create_directories(base + "/notices/sub");
  fs::create_directories(dir / "elsewhere");
  write_file(base + "/zarvo-pdf.exe", "MZ");
  write_file(dir / "elsewhere/file", "x");
  // The body's result comes back as a number that names the failing step: n for a wrong answer, 50
  // + n for a failed mount and 70 + n for a failed unmount. With six steps the ranges cannot
  // overlap.
  const int code = in_mount_namespace([&] {
    // The second and third steps mount the same folder and differ only in the base: mounted at the
    // base it joins, mounted one level below it is refused.
    struct Step {
      std::string mount;  // bound onto itself, or onto `file`, before the check
      std::string base, record_path;
      const char* error;  // nullptr: joins
    } steps[] = {
        {programs, base, "notices/sub/a.txt", nullptr},
        {base, base, "notices/sub/a.txt", nullptr},
        {base, programs, "Zarvo PDF/zarvo-pdf.exe", codes::kPathInvalid},
        {base + "/notices", base, "notices/sub/a.txt", codes::kPathInvalid},
        {base + "/notices", base, "notices", codes::kPathInvalid},
        {base + "/zarvo-pdf.exe", base, "zarvo-pdf.exe", codes::kPathInvalid},
    };
    // Steps count from 1, since 0 means that the whole table passed.
    int n = 0;
    for (const Step& step : steps) {
      ++n;
      const bool is_file = step.mount.ends_with(".exe");
      // Folders are bound onto themselves, which makes them mount points without changing their
      // content. The program file gets another file bound over it.
      if (!bind_mount(is_file ? dir / "elsewhere/file" : step.mount, step.mount)) return 50 + n;
      auto joined = join_record_path(step.base, step.record_path);
      const bool as_expected = step.error == nullptr ? joined.ok() && joined.value() == step.base + "/" + step.record_path
                                                     : !joined.ok() && joined.error() == step.error;
      if (!as_expected) return n;
      // Each mount is removed before the next step, so a step sees only its own.
      if (::umount(step.mount.c_str()) != 0) return 70 + n;
    }
    return 0;
  });
  if (code == kNoMountNamespace) GTEST_SKIP() << "this system refuses a private mount namespace";
  EXPECT_EQ(code, 0) << "step " << code << " of the table failed (5x: mount, 7x: unmount)";
}

TEST(JoinRecordPath, UnreadableEntryIsAStorageError) {
  ScratchDir dir;
  fs::create_directories(dir / "closed/inner");
  ::chmod((dir / "closed").c_str(), 0700);
  ::chmod(dir.path().c_str(), 0755);
  const std::string base = dir / "closed";
  // The check runs as another user because root passes permission bits. The outer folder is open
  // to that user and `closed` is not, so the failure comes from looking up `inner`. Exit code 1
  // points to the mount and link check, 2 to the join.
  const int code = as_unprivileged([&base] {
    auto reparse = is_reparse_point(base + "/inner");
    if (reparse.ok() || reparse.error() != codes::kStorageError) return 1;
    auto joined = join_record_path(base, "inner/x");
    if (joined.ok() || joined.error() != codes::kStorageError) return 2;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(ValidateInstallation, AcceptsARegisteredFolderBelowProgramFiles) {
  InstallFixture fx;
  auto inst = validate_installation(fx.install_dir(), fx.config());
  ASSERT_TRUE(inst.ok()) << inst.error();
  EXPECT_EQ(inst->directory, fs::canonical(fx.install_dir()).string());
  // The fixture registers its folder under the second uninstall key, and the result reports which
  // key matched.
  EXPECT_EQ(inst->uninstall_key, kUninstallKeys[1]);
}

TEST(ValidateInstallation, RefusesFoldersThatAreNotInstallations) {
  InstallFixture fx;
  fs::create_directories(fx.root() + "/elsewhere");
  write_file(fx.program_files() + "/plain-file", "x");
  // In order: the program-files folder itself, a folder outside it, a missing one, a plain file,
  // and a path whose `..` climbs out.
  const std::string cases[] = {fx.program_files(), fx.root() + "/elsewhere", fx.program_files() + "/missing",
                               fx.program_files() + "/plain-file", fx.program_files() + "/.."};
  for (const auto& folder : cases) {
    SCOPED_TRACE(folder);
    // Each candidate is registered first, so the refusal cannot come from a missing registry
    // entry.
    fx.set_install_location(1, folder);
    auto inst = validate_installation(folder, fx.config());
    ASSERT_FALSE(inst.ok());
    EXPECT_EQ(inst.error(), codes::kInstallationUnsupported);
  }
  // A folder that no key names.
  fx.set_install_location(1, fx.program_files() + "/Other");
  EXPECT_EQ(validate_installation(fx.install_dir(), fx.config()).error(), codes::kInstallationUnsupported);
  // A missing program-files folder.
  auto config = fx.config();
  config.program_files_root = fx.root() + "/no-programs";
  // The registration is put back after the case above changed it, leaving the missing
  // program-files folder as the only reason to refuse.
  fx.set_install_location(1, fx.install_dir());
  EXPECT_EQ(validate_installation(fx.install_dir(), config).error(), codes::kInstallationUnsupported);
}

TEST(ValidateInstallation, FolderReachedThroughALinkIsCanonicalisedFirst) {
  InstallFixture fx;
  fs::create_directory_symlink(fx.install_dir(), fx.root() + "/shortcut");
  // The registry names the real folder, not the link, so this passes only if the link is resolved
  // before the comparison. The result holds the resolved path too.
  auto inst = validate_installation(fx.root() + "/shortcut", fx.config());
  ASSERT_TRUE(inst.ok()) << inst.error();
  EXPECT_EQ(inst->directory, fs::canonical(fx.install_dir()).string());
}

TEST(ValidateInstallation, InstallLocationForms) {
  InstallFixture fx;
  // The values are written as raw bytes with their registry type, so a row can hold data that a
  // string helper would not produce.
  struct Case {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    bool matches;
  };
  auto bytes_of = [](std::string text, bool nul) { return utf16le(text, nul); };
  // The lone byte 2F is read as the unit 002F, a slash, so this row ends like the one with a
  // trailing separator and is accepted.
  std::vector<std::uint8_t> odd = utf16le(fx.install_dir(), false);
  odd.push_back('/');  // an odd last byte becomes one more unit with a zero high byte
  std::vector<std::uint8_t> too_long = utf16le(fx.install_dir(), false);
  // Both long values are the right folder padded with zeros, and trailing NULs are accepted, so
  // length alone decides: 32768 bytes pass and 32770 do not.
  too_long.resize(32'770, 0);
  std::vector<std::uint8_t> at_limit = utf16le(fx.install_dir(), false);
  at_limit.resize(32'768, 0);
  // Surrounding quotes, a trailing separator and trailing NULs are tolerated, but a trailing space
  // makes it another folder. Any type but the plain string is refused even when its bytes are
  // right.
  const Case cases[] = {
      {"plain with NUL", platform::kRegSz, bytes_of(fx.install_dir(), true), true},
      {"without NUL", platform::kRegSz, bytes_of(fx.install_dir(), false), true},
      {"several trailing NULs", platform::kRegSz, bytes_of(fx.install_dir() + std::string(3, '\0'), true), true},
      {"quoted", platform::kRegSz, bytes_of("\"" + fx.install_dir() + "\"", true), true},
      {"doubly quoted", platform::kRegSz, bytes_of("\"\"" + fx.install_dir() + "\"\"", true), true},
      {"trailing separator", platform::kRegSz, bytes_of(fx.install_dir() + "/", true), true},
      {"odd byte count", platform::kRegSz, odd, true},
      {"32768 bytes", platform::kRegSz, at_limit, true},
      {"32770 bytes", platform::kRegSz, too_long, false},
      {"expandable string", platform::kRegExpandSz, bytes_of(fx.install_dir(), true), false},
      {"binary", platform::kRegBinary, bytes_of(fx.install_dir(), true), false},
      {"trailing space", platform::kRegSz, bytes_of(fx.install_dir() + " ", true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx.set_value(1, kInstallLocationValue, c.type, c.data);
    auto inst = validate_installation(fx.install_dir(), fx.config());
    EXPECT_EQ(inst.ok(), c.matches);
  }
}

TEST(ValidateInstallation, KeysAreTriedInOrder) {
  InstallFixture fx;
  fs::create_directories(fx.program_files() + "/Other");
  // The first key names an existing folder that is not the one asked for; it is passed over and
  // does not end the search.
  fx.set_install_location(0, fx.program_files() + "/Other");
  auto second = validate_installation(fx.install_dir(), fx.config());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->uninstall_key, kUninstallKeys[1]);

  // Now both keys name the folder, and the earlier one wins.
  fx.set_install_location(0, fx.install_dir());
  auto first = validate_installation(fx.install_dir(), fx.config());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->uninstall_key, kUninstallKeys[0]);
}

TEST(ValidateInstallation, ProgramExecutableMayBeMissingButNotALink) {
  InstallFixture fx;
  EXPECT_TRUE(validate_installation(fx.install_dir(), fx.config()).ok());
  write_file(fx.root() + "/elsewhere.exe", "MZ");
  // The program's name is still free here, as creating the link would throw otherwise, so the
  // check above passed without an executable. The link gives the path error, not the
  // unsupported-installation one.
  fs::create_symlink(fx.root() + "/elsewhere.exe", fx.file("zarvo-pdf.exe"));
  EXPECT_EQ(validate_installation(fx.install_dir(), fx.config()).error(), codes::kPathInvalid);
}

TEST(FileMatches, SizeDigestKindAndLinks) {
  ScratchDir dir;
  write_file(dir / "tools/a.bin", "hello");
  fs::create_directories(dir / "tools/folder");
  fs::create_symlink(dir / "tools/a.bin", dir / "tools/link.bin");
  const std::string digest = sha256_of("hello");
  // A file read in several pieces: every piece counts, the last short one too.
  std::string big(600'001, '\0');
  // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two read
  // sizes; a piece read twice or out of place would change the digest.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
  write_file(dir / "tools/big.bin", big);
  // Gives the digest of a copy with the lowest bit of one byte flipped. The file on disk stays as
  // it is, so size and path still fit and only the digest differs.
  auto changed_at = [&](std::size_t at) {
    std::string other = big;
    other[at] = static_cast<char>(other[at] ^ 1);
    return sha256_of(other);
  };
  std::string upper = digest;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    const char* name;
    FileHash entry;
    bool matches;
  };
  // The extra digit shows that the digest is compared whole, not as a prefix. The folder row
  // carries size 0 and the digest of no bytes, so it must be refused for being a folder. Missing
  // files and bad paths count as mismatches, not errors.
  const Case cases[] = {
      {"match", {"tools/a.bin", 5, digest}, true},
      {"upper-case digest", {"tools/a.bin", 5, upper}, true},
      {"one byte longer", {"tools/a.bin", 6, digest}, false},
      {"one byte shorter", {"tools/a.bin", 4, digest}, false},
      {"other digest", {"tools/a.bin", 5, sha256_of("hellO")}, false},
      {"digest of another length", {"tools/a.bin", 5, digest + "0"}, false},
      {"missing file", {"tools/none.bin", 5, digest}, false},
      {"folder", {"tools/folder", 0, sha256_of("")}, false},
      {"symbolic link", {"tools/link.bin", 5, digest}, false},
      {"bad record path", {"tools/../tools/a.bin", 5, digest}, false},
      {"large file", {"tools/big.bin", big.size(), sha256_of(big)}, true},
      {"large file, first byte", {"tools/big.bin", big.size(), changed_at(0)}, false},
      {"large file, a middle byte", {"tools/big.bin", big.size(), changed_at(300'000)}, false},
      {"large file, last byte", {"tools/big.bin", big.size(), changed_at(big.size() - 1)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_matches(dir.path(), c.entry), c.matches);
  }
  // An empty list matches, a file may be listed twice, and a single mismatch fails the whole list.
  EXPECT_TRUE(base_files_match(dir.path(), {}));
  EXPECT_TRUE(base_files_match(dir.path(), {{"tools/a.bin", 5, digest}, {"tools/a.bin", 5, upper}}));
  EXPECT_FALSE(base_files_match(dir.path(), {{"tools/a.bin", 5, digest}, {"tools/none.bin", 5, digest}}));
}

TEST(FileMatches, UnreadableFileIsAMismatch) {
  ScratchDir dir;
  write_file(dir / "secret.bin", "hello");
  ::chmod((dir / "secret.bin").c_str(), 0600);
  ::chmod(dir.path().c_str(), 0755);
  const std::string base = dir.path();
  const std::string digest = sha256_of("hello");
  // The child returns 1 for a match, so 0 means the expected mismatch. The folder is open to the
  // other user and the file is not, which leaves reading the file as the step that fails.
  const int code = as_unprivileged([&] { return file_matches(base, {"secret.bin", 5, digest}) ? 1 : 0; });
  EXPECT_EQ(code, 0);
  // The same entry matches for the file's owner, so the mismatch above came from the permissions
  // and not from a wrong size or digest.
  EXPECT_TRUE(file_matches(base, {"secret.bin", 5, digest}));
}

}  // namespace
}  // namespace zarvo::testing
