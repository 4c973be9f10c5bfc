// Finding the office suite and the PDF/A runtime.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "src/conversion/office/office_component_folder.h"
#include "src/conversion/office/office_locator.h"
#include "src/conversion/pdfa/pdfa_runtime.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// An office suite folder with the given files in "program".
void make_suite(const fs::path& folder, std::initializer_list<const char*> files) {
  // Creates missing parents too, and accepts a folder that is already there. One byte per file is
  // enough, as the search goes by which files exist and not by their content.
  fs::create_directories(folder / "program");
  for (const char* name : files) test::write_text(folder / "program" / name, "x");
}

// The names that together make a suite complete. Only python can be missing, and only in the
// system's installation, where the system's own Python may stand in for it.
const std::initializer_list<const char*> kComplete = {"soffice", "soffice.bin", "libmergedlo.so", "fundamentalrc",
                                                      "python"};

// Limits a search to the given candidates. The system paths get names that do not exist, so that a
// suite or Python installed on the machine cannot influence the result.
OfficeSearch search_over(std::vector<fs::path> candidates) {
  OfficeSearch s;
  s.candidates = std::move(candidates);
  s.system_folder = "/nonexistent-zarvo-system-office";
  s.system_python = "/nonexistent-zarvo-python";
  s.system_uno_module = "/nonexistent-zarvo-uno.py";
  return s;
}

TEST(LocateLibreoffice, FirstCompleteCandidateWins) {
  test::TempDir tmp;
  // Both candidates are complete, so only their order decides.
  make_suite(tmp / "component", kComplete);
  make_suite(tmp / "beside", kComplete);
  EXPECT_EQ(locate_libreoffice(search_over({tmp / "component", tmp / "beside"})), tmp / "component/program/soffice");

  // Each missing file makes a candidate incomplete; the search goes on with the next one.
  for (const char* missing : kComplete) {
    // A new folder for each round, so that files from an earlier round cannot complete the first
    // candidate.
    test::TempDir t;
    std::vector<const char*> files;
    // The comparison below goes through std::string, because != on two const char* would compare
    // addresses and not text.
    for (const char* f : kComplete)
      if (std::string(f) != missing) files.push_back(f);
    // Built by hand, since make_suite takes an initializer_list and the file names here are in a
    // vector.
    fs::create_directories(t / "first/program");
    for (const char* f : files) test::write_text(t / "first/program" / f, "x");
    make_suite(t / "second", kComplete);
    EXPECT_EQ(locate_libreoffice(search_over({t / "first", t / "second"})), t / "second/program/soffice")
        << "without " << missing;
  }
  EXPECT_EQ(locate_libreoffice(search_over({tmp / "missing"})), std::nullopt);
  EXPECT_EQ(locate_libreoffice(search_over({})), std::nullopt);
}

TEST(LocateLibreoffice, FoldersDoNotCountAsFilesButLinksAreFollowed) {
  test::TempDir tmp;
  // soffice.bin is left out so that a folder can take its name: the name then exists, but not as a
  // file.
  make_suite(tmp / "dir", {"soffice", "libmergedlo.so", "fundamentalrc", "python"});
  fs::create_directory(tmp / "dir/program/soffice.bin");
  EXPECT_EQ(locate_libreoffice(search_over({tmp / "dir"})), std::nullopt);

  make_suite(tmp / "real", kComplete);
  fs::create_directory(tmp / "linked");
  fs::create_directory_symlink(tmp / "real/program", tmp / "linked/program");
  // The result keeps the path through the link; it is not resolved to the real folder.
  EXPECT_EQ(locate_libreoffice(search_over({tmp / "linked"})), tmp / "linked/program/soffice");
}

TEST(LocateLibreoffice, SystemInstallationUsesTheSystemPythonWithTheBridge) {
  test::TempDir tmp;
  make_suite(tmp / "system", {"soffice", "soffice.bin", "libmergedlo.so", "fundamentalrc"});
  OfficeSearch s = search_over({tmp / "system"});
  // Naming the candidate as the system folder is what allows the system's Python to stand in for
  // the missing program/python.
  s.system_folder = tmp / "system";
  s.system_python = tmp / "python3";
  s.system_uno_module = tmp / "uno.py";
  EXPECT_EQ(locate_libreoffice(s), std::nullopt);  // neither the Python nor the bridge
  test::write_text(tmp / "python3", "x");
  EXPECT_EQ(locate_libreoffice(s), std::nullopt);  // the Python cannot import the bridge
  test::write_text(tmp / "uno.py", "x");
  EXPECT_EQ(locate_libreoffice(s), tmp / "system/program/soffice");
  EXPECT_EQ(office_python_for(tmp / "system/program/soffice", s), tmp / "python3");

  // The system Python serves only the system's installation.
  make_suite(tmp / "other", {"soffice", "soffice.bin", "libmergedlo.so", "fundamentalrc"});
  // This suite has the same four files, and the system's Python and bridge are still in place; it
  // is refused only because its path is not system_folder.
  s.candidates = {tmp / "other"};
  EXPECT_EQ(locate_libreoffice(s), std::nullopt);
  // A suite's own Python comes first.
  test::write_text(tmp / "system/program/python", "x");
  EXPECT_EQ(office_python_for(tmp / "system/program/soffice", s), tmp / "system/program/python");
  // A bare command name, with no program folder before it, gets no Python, although the system's
  // one is present.
  EXPECT_EQ(office_python_for("soffice", s), std::nullopt);
}

TEST(LocateLibreoffice, StandardSearchOrderAndTheInstalledSuite) {
  test::TempDir tmp;
  // Named but not created, so that the checks below can tell whether looking up the component
  // makes folders.
  const fs::path data_home = tmp / "data-home";
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  std::optional<fs::path> component = office_component_folder();
  ASSERT_TRUE(component);
  EXPECT_EQ(component->filename(), "LibreOffice-26.8.1");
  EXPECT_EQ(component->parent_path().filename(), "components");
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix: 0 if data_home begins the path, npos if not.
  EXPECT_EQ(component->string().rfind(data_home.string(), 0), 0u) << *component;
  EXPECT_FALSE(fs::exists(data_home));  // nothing is created, not even the per-user data folder

  // The component, the program's folder, the resource folder (here the same folder), the system.
  OfficeSearch s = OfficeSearch::standard();
  ASSERT_EQ(s.candidates.size(), 4u);
  EXPECT_EQ(s.candidates[0], *component);
  EXPECT_EQ(s.candidates[1], fs::path(ZARVO_CONVERSION_TEST_BIN) / "libreoffice");
  EXPECT_EQ(s.candidates[2], fs::path(ZARVO_CONVERSION_TEST_BIN) / "libreoffice");
  EXPECT_EQ(s.candidates[3], "/usr/lib/libreoffice");
  EXPECT_FALSE(fs::exists(data_home));

  // The component is preferred over the system's installation.
  make_suite(*component, kComplete);
  EXPECT_EQ(locate_libreoffice(), *component / "program/soffice");
  // Takes the component away again, so that the same search has to fall through to the system's
  // suite.
  fs::remove_all(*component);

  // This machine has Debian's LibreOffice with python3-uno.
  EXPECT_EQ(locate_libreoffice(), fs::path("/usr/lib/libreoffice/program/soffice"));
  EXPECT_TRUE(office_available());
  EXPECT_EQ(office_python_for("/usr/lib/libreoffice/program/soffice"), fs::path("/usr/bin/python3"));
}

// A PDF/A search over folders of a test: no system Java, no JAVA_HOME, no PATH.
PdfaSearch pdfa_search(const fs::path& office, std::vector<fs::path> bases) {
  // Only the system's Java needs a path that cannot exist; a test that wants a Java from elsewhere
  // sets the fields itself.
  PdfaSearch s;
  s.office = search_over({office});
  s.bases = std::move(bases);
  s.system_java = "/nonexistent-zarvo-java";
  return s;
}

TEST(LocatePdfaRuntime, ValidatorJarPrecedence) {
  test::TempDir tmp;
  make_suite(tmp / "office", kComplete);
  const fs::path a = tmp / "a", b = tmp / "b";
  // Both bases get a Java and the two jar folders but no jar, so that only the jars written below
  // change the result.
  for (const fs::path& base : {a, b}) {
    fs::create_directories(base / "veraPDF/bin");
    fs::create_directories(base / "veraPDF-1.30.3/bin");
    fs::create_directories(base / "java/bin");
    test::write_text(base / "java/bin/java", "x");
  }
  PdfaSearch s = pdfa_search(tmp / "office", {a, b});
  EXPECT_EQ(locate_pdfa_runtime(s), std::nullopt);
  // Jars are added from the lowest precedence to the highest, and each must take over from the one
  // before. The base counts first and the folder second: the versioned jar in a beats the plain
  // cli.jar in b, and only then does a's own cli.jar win.
  test::write_text(b / "veraPDF-1.30.3/bin/cli-1.30.3.jar", "x");
  EXPECT_EQ(locate_pdfa_runtime(s)->jar_path, b / "veraPDF-1.30.3/bin/cli-1.30.3.jar");
  test::write_text(b / "veraPDF/bin/cli.jar", "x");
  EXPECT_EQ(locate_pdfa_runtime(s)->jar_path, b / "veraPDF/bin/cli.jar");
  test::write_text(a / "veraPDF-1.30.3/bin/cli-1.30.3.jar", "x");
  EXPECT_EQ(locate_pdfa_runtime(s)->jar_path, a / "veraPDF-1.30.3/bin/cli-1.30.3.jar");
  test::write_text(a / "veraPDF/bin/cli.jar", "x");
  auto runtime = locate_pdfa_runtime(s);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->jar_path, a / "veraPDF/bin/cli.jar");
  EXPECT_EQ(runtime->soffice_path, tmp / "office/program/soffice");
  // Base b has a Java as well; the one from the first base is taken.
  EXPECT_EQ(runtime->java_path, a / "java/bin/java");
}

TEST(LocatePdfaRuntime, JavaPrecedenceAndNoJavaFromTheCurrentFolder) {
  test::TempDir tmp;
  make_suite(tmp / "office", kComplete);
  const fs::path base = tmp / "base";
  fs::create_directories(base / "veraPDF/bin");
  test::write_text(base / "veraPDF/bin/cli.jar", "x");
  for (const char* folder : {"home/bin", "system/bin", "path1", "path2", "cwd/bin"}) fs::create_directories(tmp / folder);

  PdfaSearch s = pdfa_search(tmp / "office", {base});
  // Empty and relative PATH entries, a relative JAVA_HOME: never taken, even with a java there.
  test::write_text(tmp / "cwd/java", "x");
  // cwd/java would answer to the empty and "." entries of PATH, and cwd/bin/java to the entry
  // "bin" and to a JAVA_HOME of ".".
  test::write_text(tmp / "cwd/bin/java", "x");
  fs::path previous = fs::current_path();
  // The relative entries lead to a java file only from this folder; run from elsewhere, the check
  // would pass without proving anything.
  fs::current_path(tmp / "cwd");
  // Splits at the colons into an empty entry, ".", "bin" and two more empty ones; shells take an
  // empty entry as the current folder.
  s.path = std::string(":.:bin::") ;
  s.java_home = std::string(".");
  EXPECT_EQ(locate_pdfa_runtime(s), std::nullopt);
  // The check above is an EXPECT, which lets the test go on after a failure, so the current folder
  // is set back either way.
  fs::current_path(previous);

  // java_home is still "." from above and goes on being ignored. Neither folder holds a java yet.
  s.path = (tmp / "path1").string() + ":" + (tmp / "path2").string();
  EXPECT_EQ(locate_pdfa_runtime(s), std::nullopt);
  // From here on each java is added in rising precedence: the later PATH entry, the earlier one,
  // system_java, JAVA_HOME and last the java folder of a base. Each must displace the one before,
  // while those already written stay in place.
  test::write_text(tmp / "path2/java", "x");
  EXPECT_EQ(locate_pdfa_runtime(s)->java_path, tmp / "path2/java");
  test::write_text(tmp / "path1/java", "x");
  EXPECT_EQ(locate_pdfa_runtime(s)->java_path, tmp / "path1/java");
  s.system_java = tmp / "system/bin/java";
  test::write_text(s.system_java, "x");
  EXPECT_EQ(locate_pdfa_runtime(s)->java_path, tmp / "system/bin/java");
  s.java_home = (tmp / "home").string();  // no bin/java there yet: passed over
  EXPECT_EQ(locate_pdfa_runtime(s)->java_path, tmp / "system/bin/java");
  test::write_text(tmp / "home/bin/java", "x");
  EXPECT_EQ(locate_pdfa_runtime(s)->java_path, tmp / "home/bin/java");
  fs::create_directories(base / "java/bin");
  test::write_text(base / "java/bin/java", "x");
  EXPECT_EQ(locate_pdfa_runtime(s)->java_path, base / "java/bin/java");

  // Without the office suite there is no runtime, whatever else is there.
  s.office = search_over({tmp / "no-office"});
  EXPECT_EQ(locate_pdfa_runtime(s), std::nullopt);
}

TEST(LocatePdfaRuntime, StandardSearchUsesTheProgramFolderAndDebianJava) {
  PdfaSearch s = PdfaSearch::standard();
  // The program's folder, then the resource folder, which is the same folder here.
  ASSERT_EQ(s.bases.size(), 2u);
  EXPECT_EQ(s.bases[0], fs::path(ZARVO_CONVERSION_TEST_BIN));
  EXPECT_EQ(s.bases[1], fs::path(ZARVO_CONVERSION_TEST_BIN));
  EXPECT_EQ(s.system_java, "/usr/lib/jvm/default-java/bin/java");
  // Looks at the machine and not at the search: the path is a fixed default, and the file behind
  // it comes from an installed package.
  EXPECT_TRUE(fs::exists(s.system_java)) << "default-jre-headless provides it";
}

}  // namespace
}  // namespace zarvo
