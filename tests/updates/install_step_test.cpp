// The install step run into a temporary prefix: the program folder the update protocol and the
// patcher expect, the desktop entry (validated) with its icons, the uninstall record, no test
// program, and the desktop reporting the program as the PDF default once the user sets it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "src/patch_engine/file_version.h"
#include "src/update_protocol/installation.h"
#include "tests/update_protocol/support/scratch_dir.h"
#include "tests/update_protocol/support/token_builder.h"
#include "tests/updates/support/install_step.h"
#include "tests/updates/support/run_program.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

// Runs the install step once for the whole suite and lets the tests inspect the one resulting
// prefix, because they share a static pointer to it. The tests read the installed tree and keep
// what they write in scratch folders of their own, so their order does not matter. They go from
// the files on disk to behaviour: the installed helper is run, the uninstall record is read
// through the update protocol, and the desktop entry is tried out by a probe program.
class InstallStepTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installation = new InstalledPrefix(); }
  static void TearDownTestSuite() { delete installation; }
  // Null until SetUpTestSuite has run. prefix() and program() dereference it unchecked, so they
  // may be called from test bodies but not from static initialisers.
  static inline InstalledPrefix* installation = nullptr;
  const fs::path& prefix() { return installation->prefix; }
  fs::path program() { return installation->program_folder(); }
};

TEST_F(InstallStepTest, LaysOutTheProgramFolder) {
  for (const char* file : {"zarvo-pdf", "zarvo-patch", "zarvo-update-helper", "zarvo-pdf.exe", "pdfium/bin/libpdfium.so"}) {
    EXPECT_TRUE(fs::is_regular_file(program() / file)) << file;
  }
  // The version resource names the built version, read as the patcher reads it.
  const int fd = ::open((program() / "zarvo-pdf.exe").c_str(), O_RDONLY | O_CLOEXEC);
  // Stops here if the file did not open, so that the version reader is not handed descriptor -1.
  ASSERT_GE(fd, 0);
  auto version = patch::product_version_of_fd(fd);
  ::close(fd);
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version.value(), ZARVO_VERSION);
}

TEST_F(InstallStepTest, InstallsNoTestProgram) {
  std::set<std::string> executables;
  for (const auto& e : fs::recursive_directory_iterator(prefix())) {
    if (!e.is_regular_file()) continue;
    // Relative to the prefix, so that a "test" in the temporary folder's own name cannot fail the
    // check below.
    const std::string relative = fs::relative(e.path(), prefix()).string();
    EXPECT_EQ(relative.find("test"), std::string::npos) << relative;
    if ((e.status().permissions() & fs::perms::owner_exec) != fs::perms::none) executables.insert(relative);
  }
  // Comparing whole sets catches an extra executable as well as a lost one. zarvo-pdf.exe and
  // libpdfium.so are installed too but are absent here, so they must not carry the owner's execute
  // bit.
  EXPECT_EQ(executables,
            (std::set<std::string>{"zarvo-pdf/zarvo-pdf", "zarvo-pdf/zarvo-patch", "zarvo-pdf/zarvo-reader-helper",
                                   "zarvo-pdf/zarvo-update-helper"}));
}

TEST_F(InstallStepTest, TheInstalledUpdateHelperStartsOnlyTheVerifiedFile) {
  // The program starts the helper beside itself; as installed it checks and starts as built.
  ScratchDir scratch;
  const std::string marker = scratch / "ran";
  const std::string script = "#!/bin/sh\ntouch '" + marker + "'\n";
  write_file(scratch / "setup", script);
  ::chmod((scratch / "setup").c_str(), 0700);
  const std::string helper = (program() / "zarvo-update-helper").string();
  std::string other = sha256_of(script);
  // Changes one hex digit and keeps the digest well formed: a leading '0' becomes '1', anything
  // else becomes '0'. The size passed along is right, so the digest is the one thing that can
  // cause exit code 3.
  other[0] = other[0] == '0' ? '1' : '0';
  EXPECT_EQ(run_program(helper, {other, std::to_string(script.size()), scratch / "setup"}).exit_code, 3);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(run_program(helper, {sha256_of(script), std::to_string(script.size()), scratch / "setup"}).exit_code, 0);
  // The helper's exit does not prove that the script has finished, so the marker is polled for up
  // to 500 x 10 ms, which is 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(InstallStepTest, RecordsTheInstallationWhereTheUpdateProtocolLooks) {
  update::ProtocolConfig config = test_protocol_config(kTestNow);
  config.registry_root = prefix() / "registry";
  config.program_files_root = prefix();
  auto checked = update::validate_installation(program().string(), config);
  ASSERT_TRUE(checked) << checked.error();
  // The protocol reports the resolved folder, so the expected side is made canonical as well; a
  // temporary folder reached through a link would differ otherwise.
  EXPECT_EQ(checked->directory, fs::canonical(program()).string());
  EXPECT_EQ(checked->uninstall_key, update::kUninstallKeys[1]);
}

TEST_F(InstallStepTest, TheDesktopEntryValidatesAndDeclaresPdf) {
  const fs::path entry = prefix() / "share/applications/zarvo-pdf.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  const ProgramRun validated = run_program("/usr/bin/desktop-file-validate", {entry.string()});
  EXPECT_EQ(validated.exit_code, 0) << validated.out << validated.err;
  // The validator can print warnings and still exit with 0, so its output must be empty too.
  EXPECT_EQ(validated.out + validated.err, "");
  const std::string text = read_file(entry.string());
  // The line break after the semicolon pins the end of the list: a further type after
  // application/pdf would fail this.
  EXPECT_NE(text.find("MimeType=application/pdf;\n"), std::string::npos);
  EXPECT_NE(text.find("Exec=\"" + (program() / "zarvo-pdf").string() + "\" %F\n"), std::string::npos);
  for (const char* size : {"32x32", "128x128", "256x256"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix() / "share/icons/hicolor" / size / "apps/zarvo-pdf.png")) << size;
  }
}

TEST_F(InstallStepTest, TheDefaultPdfCheckSeesTheProgramOnceItIsTheDefault) {
  ScratchDir home;
  // Another PDF viewer is the default to begin with.
  write_file(home / "data/applications/other-viewer.desktop",
             "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=/bin/true %f\nMimeType=application/pdf;\n");
  write_file(home / "config/mimeapps.list", "[Default Applications]\napplication/pdf=other-viewer.desktop\n");
  // Points the home, data and configuration folders at scratch paths, so the defaults of the user
  // running the tests are neither read nor changed. The installed entry is found through the
  // prefix's share folder.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()},
      {"XDG_DATA_HOME", home / "data"},
      {"XDG_CONFIG_HOME", home / "config"},
      {"XDG_DATA_DIRS", (prefix() / "share").string()},
      {"XDG_CONFIG_DIRS", home / "config-dirs"},
      {"XDG_CURRENT_DESKTOP", ""}};
  ProgramRun before = run_program(ZARVO_DEFAULT_PDF_PROBE, {"status"}, env);
  ASSERT_EQ(before.exit_code, 0) << before.err;
  // Must be false first; otherwise the true further down would prove nothing about setting the
  // default.
  EXPECT_EQ(before.out, "{\"isDefault\":false}\n");
  ASSERT_EQ(run_program(ZARVO_DEFAULT_PDF_PROBE, {"set", "zarvo-pdf.desktop"}, env).exit_code, 0);
  // A new process asks again, so the choice has to have been stored on disk and not just held by
  // the process that set it.
  ProgramRun after = run_program(ZARVO_DEFAULT_PDF_PROBE, {"status"}, env);
  EXPECT_EQ(after.out, "{\"isDefault\":true}\n") << after.err;
}

}  // namespace
}  // namespace zarvo::testing
