// PDF/A-2b conversion and validation: the report judge, the runs against a stand-in office
// launcher and the validator stand-in in its several behaviours, and one real conversion.
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/pdfa/pdfa_convert.h"
#include "src/conversion/pdfa/pdfa_runtime.h"
#include "src/conversion/process/file_url.h"
#include "src/conversion/process/run_tool.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::new_flag;
using test::lines_of;

const fs::path kJava = "/usr/lib/jvm/default-java/bin/java";



// PDF text whose XMP names PDF/A-2b, as the office suite writes it.
const char* kPdfaOutput =
    "%PDF-1.7\n<x:xmpmeta><rdf:Description><pdfaid:part>2</pdfaid:part>"
    "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description></x:xmpmeta>\n%%EOF\n";

// A copy of the validator stand-in in a folder of the test, with its behaviour, and a stand-in
// office launcher that records its arguments and runs `office` with $outdir and $input set.
struct PdfaRig {
  // Members are initialised in the order they are declared, and jar and soffice are built from
  // dir, so dir has to stay first.
  test::TempDir dir;
  fs::path jar = dir / "veraPDF/bin/cli.jar";
  fs::path soffice = dir / "office/program/soffice";

  PdfaRig(const std::string& mode, const std::string& office) {
    fs::create_directories(jar.parent_path());
    // The validator is copied so that the mode file beside it belongs to this rig alone and does
    // not affect other cases.
    fs::copy_file(fs::path(ZARVO_CONVERSION_TEST_BIN) / "veraPDF/bin/cli.jar", jar);
    // The mode judge is expressed by writing no mode file at all.
    if (mode != "judge") test::write_text(jar.parent_path() / "mode", mode);
    fs::create_directories(soffice.parent_path());
    test::write_text(dir / "pdfa-output.pdf", kPdfaOutput);
    // The arguments are recorded before the snippet runs, so office.args exists whenever the suite
    // was started, even if the snippet fails. Besides $outdir and $input the snippet can use
    // $pdfa, the path of the ready-made result.
    test::write_script(soffice, "printf '%s\\n' \"$@\" > '" + (dir / "office.args").string() +
                                    "'\noutdir=''; prev=''; input=''\n"
                                    "for a in \"$@\"; do if [ \"$prev\" = --outdir ]; then outdir=\"$a\"; fi; prev=\"$a\"; input=\"$a\"; done\n"
                                    "pdfa='" + (dir / "pdfa-output.pdf").string() + "'\n" + office + "\n");
  }
  Outcome<Bytes> run(const Bytes& input, CancelFlag flag = new_flag(), ConversionLimits limits = {}) {
    return convert_pdf_to_pdfa(soffice, kJava, jar, input, std::move(flag), limits);
  }
};

TEST(ReportJudge, OnlyTheFirstReportElementsAttributesCount) {
  struct Case {
    const char* report;
    bool passes;
  } cases[] = {
      {"<report><validationReport profileName=\"x\" isCompliant=\"true\"><details/></validationReport></report>", true},
      {"<validationReport isCompliant=\"true\">", true},
      {"<validationReport isCompliant=\"true\"", true},  // no closing ">": the rest is kept
      {"<validationReport isCompliant=\"false\"><validationReport isCompliant=\"true\">", false},
      {"<validationReport isCompliant=\"false\"><x isCompliant=\"true\"/>", false},
      {"<validationReport profileName=\"x\"><details isCompliant=\"true\"/></validationReport>", false},
      {"<report isCompliant=\"true\"/>", false},
      {"<validationReport isCompliant='true'>", false},
      {"<validationReport isCompliant=\"TRUE\">", false},
      {"", false},
  };
  // The match is on exact text, so single quotes and TRUE both fail. A true on the outer report
  // element, on a nested element or on a second report does not count.
  for (const Case& c : cases) EXPECT_EQ(report_passes(c.report), c.passes) << c.report;
  EXPECT_TRUE(has_compliant_flag("a isCompliant=\"true\" b"));
  EXPECT_FALSE(has_compliant_flag("isCompliant=true"));
}

TEST(PdfaStandIns, ExactCommandLinesAndACompliantResult) {
  PdfaRig s("judge", "cp \"$pdfa\" \"$outdir/input.pdf\"");
  Bytes input = test::minimal_pdf();
  Outcome<Bytes> r = s.run(input);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(std::string(r.value().begin(), r.value().end()), kPdfaOutput);

  std::vector<std::string> args = lines_of(test::read_text(s.dir / "office.args"));
  ASSERT_EQ(args.size(), 11u);
  // The input path is the last argument and lies directly in the work folder, which gives the
  // folder's otherwise unknown name.
  fs::path work = fs::path(args[10]).parent_path();
  EXPECT_EQ(work.parent_path(), fs::temp_directory_path());
  EXPECT_EQ(work.filename().string().rfind("zarvo-pdfa-" + std::to_string(::getpid()) + "-", 0), 0u);
  // The result goes to the subfolder out because input and output are both named input.pdf and
  // would otherwise be the same file.
  std::vector<std::string> expected = {
      "-env:UserInstallation=" + path_to_file_url(work / "profile"),
      "--headless",
      "--nologo",
      "--nodefault",
      "--norestore",
      "--infilter=draw_pdf_import",
      "--convert-to",
      "pdf:draw_pdf_Export:{\"SelectPdfVersion\":{\"type\":\"long\",\"value\":\"2\"},\"UseLosslessCompression\":"
      "{\"type\":\"boolean\",\"value\":\"true\"},\"ExportBookmarks\":{\"type\":\"boolean\",\"value\":\"true\"}}",
      "--outdir",
      (work / "out").string(),
      (work / "input.pdf").string()};
  EXPECT_EQ(args, expected);
  // A separate count catches a change made alike to the code's text and to the expected text.
  EXPECT_EQ(expected[7].size(), 179u);
  EXPECT_FALSE(fs::exists(work));
}

TEST(PdfaStandIns, OutcomesOfTheSuiteAndTheValidator) {
  // copy hands the input back unchanged, which is no PDF/A. pdfa hands back the text with the
  // PDF/A marks, so a failure in those rows comes from the validator's mode or the suite's exit
  // code.
  const std::string copy = "cp \"$input\" \"$outdir/input.pdf\"";
  const std::string pdfa = "cp \"$pdfa\" \"$outdir/input.pdf\"";
  // A folder under the output's name counts as no output. As in the Office conversion, a non-zero
  // exit outranks a file that was written.
  struct Case {
    const char* mode;
    std::string office;
    const char* message;
  } cases[] = {
      // The validator exits 1 for a file that is not compliant: a failed run, whatever its report says.
      {"judge", copy, "PDF/A conversion or validation failed."},
      // A run that exits 0 is judged by its report.
      {"reject", pdfa, kPdfaNotCompliant},
      {"garbage", pdfa, kPdfaNotCompliant},
      {"silent-failure", pdfa, "PDF/A conversion or validation failed."},
      {"contradiction", pdfa, "PDF/A conversion or validation failed."},
      {"crash", pdfa, "PDF/A conversion or validation failed."},
      {"judge", "exit 0", "No PDF/A was produced."},
      {"judge", "mkdir \"$outdir/input.pdf\"", "No PDF/A was produced."},
      {"judge", pdfa + "; exit 1", "PDF/A conversion or validation failed."},
      {"pass", "printf 'junk' > \"$outdir/input.pdf\"", "Invalid PDF/A output"},
      {"pass", "printf '%%PDF' > \"$outdir/input.pdf\"", "Invalid PDF/A output"},
  };
  for (const Case& c : cases) {
    PdfaRig s(c.mode, c.office);
    Outcome<Bytes> r = s.run(test::minimal_pdf());
    ASSERT_FALSE(r.ok()) << c.mode << " / " << c.office;
    EXPECT_EQ(r.message(), c.message) << c.mode << " / " << c.office;
  }
  EXPECT_TRUE(test::work_folders_left("zarvo-pdfa-").empty());
}

TEST(PdfaStandIns, InputCheck) {
  PdfaRig s("judge", "cp \"$input\" \"$outdir/input.pdf\"");
  Outcome<Bytes> r = s.run(Bytes{'%', 'P', 'D', 'F'});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "Invalid PDF input");
  // The suite's argument record is missing, so the refusal came before any start.
  EXPECT_FALSE(fs::exists(s.dir / "office.args"));
  // The signature must stand at the very first byte; one byte ahead of it is enough for a refusal.
  r = s.run(Bytes{'x', '%', 'P', 'D', 'F', '-'});
  EXPECT_EQ(r.message(), "Invalid PDF input");
  // Exactly "%PDF-" passes the check and reaches the office suite.
  r = s.run(Bytes{'%', 'P', 'D', 'F', '-'});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "PDF/A conversion or validation failed.");
  EXPECT_TRUE(fs::exists(s.dir / "office.args"));
}

// Gives the path where a running HotSpot Java keeps its performance counters. Java deletes that
// file when it ends normally but not when it is killed, so the test below checks that it is gone.
std::string perf_file(pid_t pid) {
  struct passwd* pw = ::getpwuid(::geteuid());
  return std::string("/tmp/hsperfdata_") + pw->pw_name + "/" + std::to_string(pid);
}

TEST(PdfaStandIns, HangingValidatorTimesOutOrIsCancelledAndLeavesNothing) {
  for (bool by_cancel : {false, true}) {
    PdfaRig s("hang", "cp \"$pdfa\" \"$outdir/input.pdf\"");
    fs::path pid_file = s.jar.parent_path() / "pid";
    auto flag = new_flag();
    ConversionLimits limits;
    // The cancel round gets 120 seconds so that the flag comes first; the other round runs into
    // its limit after three.
    limits.pdfa_validator = by_cancel ? 120s : 3s;
    std::string perf;
    // The watcher fills perf while the conversion blocks this thread, so perf may be read only
    // after the join.
    std::thread watcher([&] {
      test::eventually([&] { return !test::read_text(pid_file).empty(); }, 60s);
      if (!test::read_text(pid_file).empty()) perf = perf_file(std::stoi(test::read_text(pid_file)));
      // The flag is raised even if no id ever appeared, so that a validator that failed to start
      // does not hold up the cancel round.
      if (by_cancel) flag->store(true);
    });
    Outcome<Bytes> r = s.run(test::minimal_pdf(), flag, limits);
    watcher.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), by_cancel ? "Conversion cancelled" : "PDF/A conversion or validation timed out.");
    // Without an id, stoi would throw, and the check on an empty perf path would pass without
    // proving anything.
    ASSERT_FALSE(test::read_text(pid_file).empty()) << "the validator never ran";
    pid_t java = std::stoi(test::read_text(pid_file));
    EXPECT_TRUE(test::eventually([&] { return !test::process_alive(java); }));
    EXPECT_FALSE(fs::exists(perf)) << perf;
    EXPECT_TRUE(test::work_folders_left("zarvo-pdfa-").empty());
  }
}

TEST(PdfaStandIns, MissingJavaLauncherAnswersTheStartError) {
  PdfaRig s("judge", "cp \"$pdfa\" \"$outdir/input.pdf\"");
  Outcome<Bytes> r = convert_pdf_to_pdfa(s.soffice, "/nonexistent-zarvo/bin/java", s.jar, test::minimal_pdf(), new_flag());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "No such file or directory (os error 2)");
  EXPECT_TRUE(test::work_folders_left("zarvo-pdfa-").empty());
}

TEST(PdfaAvailable, NeedsAllThreePrograms) {
  // This test program has the stand-in validator beside it, Debian's Java and LibreOffice.
  EXPECT_TRUE(pdfa_available());
  test::CommandHarness harness;
  EXPECT_EQ(harness.call(pdfa_available_command, "pdfa_available", Json::object()).json, Json(true));

  // Without any Java launcher there is no runtime.
  test::TempDir empty;
  PdfaSearch s = PdfaSearch::standard();
  // Java can be found in three ways, and all three are closed here; one left open could still find
  // the installed Java.
  s.java_home.reset();
  s.system_java = empty / "no-java";
  s.path = empty.path().string();
  EXPECT_EQ(locate_pdfa_runtime(s), std::nullopt);
  // Without the validator jar neither.
  s = PdfaSearch::standard();
  s.bases = {empty.path()};
  EXPECT_EQ(locate_pdfa_runtime(s), std::nullopt);
}

TEST(ConvertPdfaCommand, RealConversionIsValidatedAndAnswered) {
  test::CommandHarness harness;
  Bytes input = test::minimal_pdf();
  CommandResult r = harness.call(convert_pdfa, "convert_pdfa", {{"jobId", "pdfa-job"}, {"bytes", input}});
  ASSERT_EQ(r.kind, CommandResult::Kind::JsonBytes) << r.error;
  std::string text(r.bytes.begin(), r.bytes.end());
  EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
  // The search is on raw bytes and expects the element form, such as pdfaid:part>2<, so the
  // metadata must be in the file uncompressed.
  EXPECT_NE(text.find("pdfaid:part>2<"), std::string::npos);
  EXPECT_NE(text.find("pdfaid:conformance>B<"), std::string::npos);
  test::PdfInfo info = test::pdf_info(r.bytes);
  EXPECT_EQ(info.pages, 1);
  EXPECT_TRUE(harness.states().office_jobs->jobs.lock()->empty());
  EXPECT_TRUE(test::work_folders_left("zarvo-pdfa-").empty());

  // Input refused inside the job; the job is removed again, so the id can be used at once.
  for (int i = 0; i < 2; ++i) {
    r = harness.call(convert_pdfa, "convert_pdfa", {{"jobId", "pdfa-job"}, {"bytes", Bytes{1, 2, 3}}});
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error, "Invalid PDF input");
  }
  // A value of the wrong JSON type fails while the arguments are read, so it surfaces as an
  // exception and not as an error result.
  EXPECT_THROW(harness.call(convert_pdfa, "convert_pdfa", {{"jobId", "x"}, {"bytes", "not bytes"}}), ArgError);
}

}  // namespace
}  // namespace zarvo
