// Office to PDF against a stand-in launcher that records what it was given and then behaves as
// each case needs (the real office suite is exercised in office_real_test.cpp).
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "src/conversion/office/office_to_pdf.h"
#include "src/conversion/process/file_url.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::new_flag;
using test::lines_of;


// A launcher in DIR/program/soffice that records its arguments, environment, profile file and
// input in DIR/record, then runs `behaviour` with $outdir set.
fs::path stand_in_launcher(const test::TempDir& dir, const std::string& behaviour) {
  // The record folder lies outside the conversion's work folder, so it can still be read after
  // that folder has been removed.
  fs::path rec = dir / "record";
  fs::create_directories(rec);
  fs::path launcher = dir / "program/soffice";
  fs::create_directories(launcher.parent_path());
  // The records are written before the behaviour runs, so a behaviour that exits or kills the
  // script still leaves them. The loop keeps the previous argument in order to catch the value
  // after --outdir, and ends with the input path in $last. The profile path is cut from the first
  // argument, so the UserInstallation option has to come first.
  test::write_script(launcher,
                     "rec='" + rec.string() + "'\n"
                     "printf '%s\\n' \"$@\" > \"$rec/args\"\n"
                     "echo \"$TMPDIR\" > \"$rec/tmpdir\"\n"
                     "outdir=''; prev=''; last=''\n"
                     "for a in \"$@\"; do if [ \"$prev\" = --outdir ]; then outdir=\"$a\"; fi; prev=\"$a\"; last=\"$a\"; done\n"
                     "profile=$(printf '%s' \"$1\" | sed 's|^-env:UserInstallation=file://||')\n"
                     "cp \"$profile/user/registrymodifications.xcu\" \"$rec/xcu\"\n"
                     "cp \"$last\" \"$rec/input\"\n" +
                         behaviour + "\n");
  return launcher;
}


const Bytes kZipBytes = {0x50, 0x4B, 0x03, 0x04, 'd', 'o', 'c', 'x'};

TEST(OfficeStandIn, ExactCommandLineProfileAndInput) {
  test::TempDir dir;
  // The doubled percent sign is printf's escape, so the file starts with %PDF. The result has to
  // be named input.pdf, after the stem of the input file.
  fs::path launcher = stand_in_launcher(dir, "printf '%%PDF-1.7 stand-in' > \"$outdir/input.pdf\"");
  Outcome<Bytes> r = convert_office_to_pdf(launcher, "Report.DOCX", kZipBytes, new_flag(), std::nullopt);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(std::string(r.value().begin(), r.value().end()), "%PDF-1.7 stand-in");

  std::vector<std::string> args = lines_of(test::read_text(dir / "record/args"));
  ASSERT_EQ(args.size(), 10u);
  // The folder's name ends in a number that the test cannot know, so it is taken from the --outdir
  // value, checked against a pattern, and then used to build the expected arguments.
  fs::path work = args[8];
  EXPECT_TRUE(std::regex_match(work.filename().string(), std::regex("zarvo-office-" + std::to_string(::getpid()) + "-[0-9]+")));
  EXPECT_EQ(work.parent_path(), fs::temp_directory_path());
  // The last entry shows that the caller's name does not reach the suite: Report.DOCX becomes
  // input.docx, with a fixed stem and a lower-case extension.
  std::vector<std::string> expected = {"-env:UserInstallation=" + path_to_file_url(work / "profile"),
                                       "--headless",
                                       "--nologo",
                                       "--nodefault",
                                       "--norestore",
                                       "--convert-to",
                                       "pdf:writer_pdf_Export",
                                       "--outdir",
                                       work.string(),
                                       (work / "input.docx").string()};
  EXPECT_EQ(args, expected);
  EXPECT_EQ(test::read_text(dir / "record/xcu"), kOfficeProfileSettings);
  EXPECT_EQ(test::file_bytes(dir / "record/input"), kZipBytes);
  EXPECT_EQ(test::read_text(dir / "record/tmpdir"), work.string() + "\n");  // the suite's temporary files stay inside
  EXPECT_FALSE(fs::exists(work));
}

TEST(OfficeStandIn, FilterByKindAndPlainExportForSourceSettings) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<ExcelSettings> settings;
    const char* filter;
    const char* input;
  } cases[] = {
      {"a.odt", kZipBytes, std::nullopt, "pdf:writer_pdf_Export", "input.odt"},
      {"a.doc", {'{', '\\', 'r', 't', 'f', '1', '}'}, std::nullopt, "pdf:writer_pdf_Export", "input.doc"},
      {"b.xlsx", kZipBytes, ExcelSettings{"source", "source", "source"}, "pdf:calc_pdf_Export", "input.xlsx"},
      {"b.XLS", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, std::nullopt, "pdf:calc_pdf_Export", "input.xls"},
      {"b.ods", kZipBytes, std::nullopt, "pdf:calc_pdf_Export", "input.ods"},
      // Valid settings on a document that is not a spreadsheet are ignored.
      {"c.pptx", kZipBytes, ExcelSettings{"A4", "landscape", "width"}, "pdf:impress_pdf_Export", "input.pptx"},
      {"c.ppt", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, std::nullopt, "pdf:impress_pdf_Export", "input.ppt"},
      {"c.odp", kZipBytes, std::nullopt, "pdf:impress_pdf_Export", "input.odp"},
  };
  for (const Case& c : cases) {
    // A new folder for each row keeps the records of an earlier run from answering for this one.
    test::TempDir dir;
    fs::path launcher = stand_in_launcher(dir, "printf '%%PDF-1.4' > \"$outdir/input.pdf\"");
    Outcome<Bytes> r = convert_office_to_pdf(launcher, c.name, c.bytes, new_flag(), c.settings);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.message();
    std::vector<std::string> args = lines_of(test::read_text(dir / "record/args"));
    // Ten arguments, as in the plain export above, also for the workbook whose settings are all
    // source. The count also guards the two index reads below.
    ASSERT_EQ(args.size(), 10u) << c.name;
    EXPECT_EQ(args[6], c.filter) << c.name;
    EXPECT_EQ(fs::path(args[9]).filename(), c.input) << c.name;
    EXPECT_EQ(test::file_bytes(dir / "record/input"), c.bytes) << c.name;
  }
}

TEST(OfficeStandIn, OutcomesOfTheSuitesRun) {
  // The exit state outranks the file: the row with exit 7 writes a good start of a PDF and still
  // fails. Death by a signal gives the same message as a non-zero exit. The text %PDF without its
  // dash is refused just like hello.
  struct Case {
    const char* behaviour;
    const char* message;
  } cases[] = {
      {"exit 0", "No PDF was produced. The document may be damaged or password-protected."},
      {"printf 'hello' > \"$outdir/input.pdf\"", "Invalid PDF conversion result"},
      {"printf '%%PDF' > \"$outdir/input.pdf\"", "Invalid PDF conversion result"},
      {"printf '%%PDF-1.4' > \"$outdir/input.pdf\"; exit 7", "LibreOffice could not convert this file."},
      {"kill -9 $$", "LibreOffice could not convert this file."},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    fs::path launcher = stand_in_launcher(dir, c.behaviour);
    Outcome<Bytes> r = convert_office_to_pdf(launcher, "a.docx", kZipBytes, new_flag(), std::nullopt);
    ASSERT_FALSE(r.ok()) << c.behaviour;
    EXPECT_EQ(r.message(), c.message) << c.behaviour;
  }
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());

  // Here the start itself fails, and the message carries the system's text for error 2. The folder
  // check is repeated because this path ends without a process having run.
  Outcome<Bytes> missing =
      convert_office_to_pdf("/nonexistent-zarvo/program/soffice", "a.docx", kZipBytes, new_flag(), std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "Unable to start LibreOffice: No such file or directory (os error 2)");
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

TEST(OfficeStandIn, TimeOutAndCancelKillTheLaunchersWholeTree) {
  for (bool by_cancel : {false, true}) {
    test::TempDir dir;
    fs::path grandchild_file = dir / "record/grandchild";
    // The script puts one sleep in the background, writes that process id from $! and then sleeps
    // itself. If only the launcher were killed, the background sleep would live on for up to 600
    // seconds and fail the check below.
    fs::path launcher = stand_in_launcher(
        dir, "sleep 600 &\necho $! > '" + grandchild_file.string() + "'\nsleep 600");
    auto flag = new_flag();
    ConversionLimits limits;
    // The cancel round gets a limit long enough for the flag to win; the other round has no cancel
    // and runs into the limit after one second.
    limits.office = by_cancel ? 60s : 1s;
    std::thread canceller;
    if (by_cancel)
      canceller = std::thread([&] {
        // Waiting for the id on disk makes sure that the grandchild exists before the cancel, so
        // its end can be checked.
        test::eventually([&] { return !test::read_text(grandchild_file).empty(); });
        flag->store(true);
      });
    Outcome<Bytes> r = convert_office_to_pdf(launcher, "a.docx", kZipBytes, flag, std::nullopt, limits);
    // The join has to come before the assert, which can return from the test: destroying a thread
    // that is still joinable ends the program.
    if (canceller.joinable()) canceller.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), by_cancel ? "Conversion cancelled"
                                     : "Conversion timed out. Check whether the document is password-protected or damaged.");
    pid_t grandchild = std::stoi(test::read_text(grandchild_file));
    // The kill may take a moment to show, so the check polls.
    EXPECT_TRUE(test::eventually([&] { return !test::process_alive(grandchild); }));
    EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
  }
}

}  // namespace
}  // namespace zarvo
