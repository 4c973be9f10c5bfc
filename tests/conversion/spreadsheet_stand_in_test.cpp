// The spreadsheet layout path against a stand-in listener and a stand-in worker interpreter
// (the real office suite and Python are exercised in office_real_test.cpp).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "src/conversion/office/office_to_pdf.h"
#include "src/conversion/office/spreadsheet_layout.h"
#include "src/conversion/process/file_url.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::new_flag;
using test::lines_of;


// Builds a program folder whose soffice and python are shell scripts, so the real conversion code
// runs against processes the test controls. Both leave their pid and arguments in rec, which lies
// outside the conversion's work folder and so outlives it.
struct StandIns {
  // This member must stay first: launcher and rec are initialised from it in declaration order,
  // and being destroyed last it removes the folder after them.
  test::TempDir dir;
  fs::path launcher = dir / "program/soffice";
  fs::path rec = dir / "record";

  // The listener records itself and waits to be ended; the worker records itself, keeps a copy
  // of the script and runs `worker` with $out set to its output path.
  explicit StandIns(const std::string& worker) {
    fs::create_directories(rec);
    fs::create_directories(launcher.parent_path());
    test::write_script(launcher, "rec='" + rec.string() + "'\necho $$ > \"$rec/listener.pid\"\n"
                                 "printf '%s\\n' \"$@\" > \"$rec/listener.args\"\nsleep 600\n");
    // The worker's arguments are the script, the pipe name, the input, the output and the
    // settings, so $1 is copied and $4 becomes $out. The copy is needed because the work folder is
    // gone when the test looks.
    test::write_script(launcher.parent_path() / "python",
                       "rec='" + rec.string() + "'\necho $$ > \"$rec/worker.pid\"\n"
                       "printf '%s\\n' \"$@\" > \"$rec/worker.args\"\ncp \"$1\" \"$rec/script\"\nout=\"$4\"\n" +
                           worker + "\n");
  }
  // std::stoi throws on empty text, so a process that never recorded itself ends the test with an
  // exception instead of yielding a pid.
  pid_t pid_of(const char* who) { return std::stoi(test::read_text(rec / (std::string(who) + ".pid"))); }
};

const Bytes kSheetBytes = {0x50, 0x4B, 0x03, 0x04, 'x', 'l', 's', 'x'};

TEST(SpreadsheetStandIn, ListenerAndWorkerCommandLines) {
  // printf turns the doubled percent sign into one, so the file starts with the %PDF marker that a
  // result needs; the junk case below lacks it and is refused.
  StandIns s("printf '%%PDF-1.5 sheet' > \"$out\"");
  Outcome<Bytes> r =
      convert_office_to_pdf(s.launcher, "Book.XLSX", kSheetBytes, new_flag(), ExcelSettings{"source", "source", "width"});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(std::string(r.value().begin(), r.value().end()), "%PDF-1.5 sheet");

  std::vector<std::string> worker = lines_of(test::read_text(s.rec / "worker.args"));
  ASSERT_EQ(worker.size(), 5u);
  // The test does not know the work folder's name in advance, so it takes it from the script path
  // and derives the other expected paths from it.
  fs::path work = fs::path(worker[0]).parent_path();
  EXPECT_EQ(fs::path(worker[0]).filename(), "calc_export.py");
  // After the prefix come 12 + 1 + 3 + 1 + 15 = 32 hexadecimal digits, the form of a random
  // version 4 UUID without hyphens: the 4 is the version and the digit from 8 to b the variant.
  EXPECT_TRUE(std::regex_match(worker[1], std::regex("zarvo_calc_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << worker[1];
  // The input gets a fixed name, and only the extension of the uploaded name survives, in lower
  // case: Book.XLSX becomes input.xlsx.
  EXPECT_EQ(worker[2], (work / "input.xlsx").string());
  EXPECT_EQ(worker[3], (work / "input.pdf").string());
  EXPECT_EQ(worker[4], "{\"pageSize\":\"source\",\"orientation\":\"source\",\"scale\":\"width\"}");
  EXPECT_EQ(test::read_text(s.rec / "script"), kCalcExportScript);

  std::vector<std::string> listener = lines_of(test::read_text(s.rec / "listener.args"));
  // The profile lies inside the work folder, so each conversion has its own and it disappears with
  // the folder. The pipe name in the last argument must equal the one given to the worker, or the
  // two could not meet.
  std::vector<std::string> expected = {"-env:UserInstallation=" + path_to_file_url(work / "profile"),
                                       "--headless",
                                       "--nologo",
                                       "--nodefault",
                                       "--norestore",
                                       "--accept=pipe,name=" + worker[1] + ";urp;StarOffice.ServiceManager"};
  EXPECT_EQ(listener, expected);
  // The listener that did not end by itself was killed; the work folder is gone.
  EXPECT_TRUE(test::eventually([&] { return !test::process_alive(s.pid_of("listener")); }));
  EXPECT_FALSE(fs::exists(work));
}

TEST(SpreadsheetStandIn, EveryPipeNameIsNew) {
  std::set<std::string> names;
  // A set drops duplicates, so the count reaches 100 only if no name came twice.
  for (int i = 0; i < 100; ++i) names.insert(new_calc_pipe_name());
  EXPECT_EQ(names.size(), 100u);
}

// An exit code of 0 is not enough for success: the output must also exist and look like a PDF.
// Whatever the outcome, neither process may survive.
TEST(SpreadsheetStandIn, OutcomesOfTheWorker) {
  struct Case {
    const char* worker;
    std::chrono::milliseconds limit;
    const char* message;
  } cases[] = {
      {"exit 2", 60s, "Unable to apply spreadsheet print settings. Check whether the workbook is protected or damaged."},
      {"exit 0", 60s, "No PDF was produced."},
      {"printf 'junk' > \"$out\"", 60s, "Invalid PDF conversion result"},
      {"exec sleep 600", 1s, "Spreadsheet conversion timed out."},
  };
  for (const Case& c : cases) {
    StandIns s(c.worker);
    ConversionLimits limits;
    limits.spreadsheet = c.limit;
    Outcome<Bytes> r =
        convert_office_to_pdf(s.launcher, "a.ods", kSheetBytes, new_flag(), ExcelSettings{"A4", "source", "source"}, limits);
    ASSERT_FALSE(r.ok()) << c.worker;
    EXPECT_EQ(r.message(), c.message) << c.worker;
    EXPECT_TRUE(test::eventually([&] { return !test::process_alive(s.pid_of("listener")); })) << c.worker;
    EXPECT_TRUE(test::eventually([&] { return !test::process_alive(s.pid_of("worker")); })) << c.worker;
  }
  // One check after the loop covers all four cases, since every folder made by this process
  // carries its pid in the name.
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

TEST(SpreadsheetStandIn, CancelWhileTheWorkerWaitsKillsBoth) {
  StandIns s("exec sleep 600");
  auto flag = new_flag();
  std::thread canceller([&] {
    // Waiting for both pid files ensures that the cancel finds two running processes, not a
    // conversion that is still starting.
    test::eventually([&] { return fs::exists(s.rec / "worker.pid") && fs::exists(s.rec / "listener.pid"); });
    flag->store(true);
  });
  Outcome<Bytes> r = convert_office_to_pdf(s.launcher, "a.xls", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
                                           flag, ExcelSettings{"source", "landscape", "source"});
  canceller.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "Conversion cancelled");
  EXPECT_TRUE(test::eventually([&] { return !test::process_alive(s.pid_of("listener")); }));
  EXPECT_TRUE(test::eventually([&] { return !test::process_alive(s.pid_of("worker")); }));
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

// Each block takes away one piece and checks, besides the text, how far the start sequence got.
// The order is interpreter lookup, then listener, then worker.
TEST(SpreadsheetStandIn, MissingPiecesAnswerTheirTexts) {
  // No Python beside the launcher (and not the system's installation).
  {
    StandIns s("exit 0");
    fs::remove(s.launcher.parent_path() / "python");
    Outcome<Bytes> r =
        convert_office_to_pdf(s.launcher, "a.xlsx", kSheetBytes, new_flag(), ExcelSettings{"Letter", "source", "source"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "Spreadsheet layout component is unavailable.");
    // The interpreter is looked for before the listener starts, so a missing one costs no process.
    EXPECT_FALSE(fs::exists(s.rec / "listener.pid"));
  }
  // A launcher path without a parent folder.
  {
    test::TempDir work;
    // This calls the layout step directly. A bare soffice has an empty parent path, so there is no
    // program folder to search for the interpreter.
    Outcome<Bytes> r = convert_spreadsheet_with_layout("soffice", work / "input.xlsx", work / "profile", work.path(),
                                                       ExcelSettings{"A4", "source", "source"}, new_flag());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "Missing conversion runtime");
  }
  // The listener cannot start.
  {
    StandIns s("exit 0");
    fs::remove(s.launcher);
    Outcome<Bytes> r =
        convert_office_to_pdf(s.launcher, "a.xlsx", kSheetBytes, new_flag(), ExcelSettings{"A4", "source", "source"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "Unable to start spreadsheet conversion");
    // With python still in place the lookup succeeds and the failure comes from the listener,
    // after which the worker must not be started.
    EXPECT_FALSE(fs::exists(s.rec / "worker.pid"));
  }
  // The worker cannot start: the listener is killed first.
  {
    StandIns s("exit 0");
    // The file still exists and is found, but without any execute bit it cannot be run, so the
    // failure comes only after the listener has started.
    fs::permissions(s.launcher.parent_path() / "python", fs::perms::owner_read | fs::perms::owner_write);
    Outcome<Bytes> r =
        convert_office_to_pdf(s.launcher, "a.xlsx", kSheetBytes, new_flag(), ExcelSettings{"A4", "source", "source"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "Unable to start spreadsheet layout component.");
    // The listener's command line names the work folder; no such process is left.
    EXPECT_TRUE(test::eventually([] {
      // The listener may be killed before its script has written a pid file, so it is searched for
      // by command line instead. Its profile argument contains the work folder's name.
      return test::live_processes_with_cmdline("zarvo-office-" + std::to_string(::getpid()) + "-").empty();
    }));
  }
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

}  // namespace
}  // namespace zarvo
