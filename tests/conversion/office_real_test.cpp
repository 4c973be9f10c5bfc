// Office to PDF with the real LibreOffice on documents made by the fixture set-up. Each case is
// its own test program run, so ctest runs them side by side, each with its own profile.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/office/office_pipes.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the conversion, cancel and availability commands with the installed office suite and checks
// page counts, page sizes, error texts and leftovers. Input comes from fixtures or an inline text,
// goes through convert, and expect_pages measures the PDF that comes back. The cancel tests run
// convert on a second thread while the test thread finds the suite's processes, cancels and joins.
// They must note process groups, profile URL and pipe name before the cancel, since these cannot
// be looked up once the processes are gone. The sizes here are in PDF points.
constexpr double kA4W = 595.3, kA4H = 841.9, kLetterW = 612, kLetterH = 792, kSlideW = 720, kSlideH = 540;

// RTF gives paper sizes in twentieths of a point: 11906 / 20 = 595.3 and 16838 / 20 = 841.9, which
// are kA4W and kA4H.
const char* kRtfDocument =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\paperw11906\\paperh16838 \\f0\\fs24 "
    "A Rich Text document saved under a Word name.\\par}";

// One name is answered from the constant above, without its closing zero; other names are read
// from the fixture folder.
Bytes document(const std::string& file) {
  if (file == "rtf-saved-as.doc") return Bytes(kRtfDocument, kRtfDocument + std::strlen(kRtfDocument));
  return test::file_bytes(test::fixture_dir() / file);
}

CommandResult convert(test::CommandHarness& harness, const std::string& job, const std::string& name, const Bytes& bytes,
                      Json settings = nullptr) {
  Json args = {{"jobId", job}, {"name", name}, {"bytes", bytes}};
  // With null settings the key is left out, so the command sees a call without the argument and
  // not one that holds a null.
  if (!settings.is_null()) args["excelSettings"] = settings;
  return harness.call(convert_office_pdf, "convert_office_pdf", args);
}

// A failed ASSERT returns from this helper only and not from the calling test, so the caller's
// checks for leftovers still run.
void expect_pages(const CommandResult& r, int pages, double width, double height) {
  ASSERT_EQ(r.kind, CommandResult::Kind::JsonBytes) << r.error;
  test::PdfInfo info = test::pdf_info(r.bytes);
  EXPECT_EQ(info.pages, pages);
  // The sizes must number as many as the pages before the loop, or a short list would pass with
  // pages unmeasured.
  ASSERT_EQ(info.page_sizes.size(), static_cast<std::size_t>(pages));
  for (auto [w, h] : info.page_sizes) {
    // One point absorbs rounding and still tells the papers apart: Letter is 612 - 595.3 = 16.7
    // points wider than A4.
    EXPECT_NEAR(w, width, 1.0);
    EXPECT_NEAR(h, height, 1.0);
  }
}

struct Document {
  const char* file;
  int pages;
  double width, height;
};

// GoogleTest finds this overload through the argument's namespace and prints the file name in
// place of the struct's bytes.
void PrintTo(const Document& d, std::ostream* os) { *os << d.file; }

class RealOfficeDocuments : public ::testing::TestWithParam<Document> {};

TEST_P(RealOfficeDocuments, ConvertsWithPageCountAndSize) {
  const Document& d = GetParam();
  test::CommandHarness harness;
  CommandResult r = convert(harness, "job-" + std::string(d.file), d.file, document(d.file));
  expect_pages(r, d.pages, d.width, d.height);
  // A job is listed under its id while it runs. An entry left here would make a later call with
  // that id fail.
  EXPECT_TRUE(harness.states().office_jobs->jobs.lock()->empty());
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RealOfficeDocuments,
                         ::testing::Values(Document{"text.docx", 2, kA4W, kA4H}, Document{"text.odt", 2, kA4W, kA4H},
                                           Document{"text.doc", 2, kA4W, kA4H},
                                           Document{"rtf-saved-as.doc", 1, kA4W, kA4H},
                                           // Two visible sheets; the hidden one is not printed.
                                           Document{"sheet.xlsx", 2, kLetterW, kLetterH},
                                           Document{"sheet.ods", 2, kLetterW, kLetterH},
                                           Document{"sheet.xls", 2, kLetterW, kLetterH},
                                           Document{"slides.pptx", 3, kSlideW, kSlideH},
                                           Document{"slides.odp", 3, kSlideW, kSlideH},
                                           Document{"slides.ppt", 3, kSlideW, kSlideH}),
                         [](const ::testing::TestParamInfo<Document>& info) {
                           std::string name;
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // text.docx becomes text_docx. The cast matters because isalnum is
                           // undefined for negative char values.
                           for (char c : std::string(info.param.file)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

struct Layout {
  const char* file;
  const char* page_size;
  const char* orientation;
  const char* scale;
  // The page expected once the settings are applied. A4 landscape is kA4H wide and kA4W high,
  // while a field set to source keeps what the workbook has.
  double width, height;
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.file << " " << l.page_size << "/" << l.orientation << "/" << l.scale;
}

class RealSpreadsheetSettings : public ::testing::TestWithParam<Layout> {};

TEST_P(RealSpreadsheetSettings, EveryVisibleSheetGetsTheRequestedPage) {
  const Layout& l = GetParam();
  test::CommandHarness harness;
  CommandResult r = convert(harness, "sheet-job", l.file, document(l.file),
                            Json{{"pageSize", l.page_size}, {"orientation", l.orientation}, {"scale", l.scale}});
  // Two pages stand for the two visible sheets, one page each under each of the scales tried.
  expect_pages(r, 2, l.width, l.height);
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, RealSpreadsheetSettings,
                         ::testing::Values(
                             // The sheets are US Letter portrait in the workbook.
                             Layout{"sheet.xlsx", "A4", "landscape", "source", kA4H, kA4W},
                             Layout{"sheet.ods", "source", "landscape", "width", kLetterH, kLetterW},
                             Layout{"sheet.xls", "A4", "source", "sheet", kA4W, kA4H}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           // The file is not part of the name, so two rows with the same three
                           // settings would give a duplicate, which GoogleTest rejects.
                           return std::string(info.param.page_size) + "_" + info.param.orientation + "_" +
                                  info.param.scale;
                         });

TEST(RealOfficeRefusals, ContentMismatchEmptyFileAndPasswords) {
  test::CommandHarness harness;
  // The protected files end in different messages: protected.odt has no settings and is reported
  // as giving no PDF, while protected.ods asks for A4 and fails in the spreadsheet settings step.
  struct Case {
    std::string name;
    Bytes bytes;
    Json settings;
    std::string message;
  } cases[] = {
      {"sheet.xls", document("sheet.xlsx"), nullptr, "File content does not match its Office extension."},
      {"text.docx", document("text.doc"), nullptr, "File content does not match its Office extension."},
      {"empty.docx", {}, nullptr, "Empty Office file"},
      {"protected.odt", document("protected.odt"), nullptr,
       "No PDF was produced. The document may be damaged or password-protected."},
      {"protected.ods", document("protected.ods"), Json{{"pageSize", "A4"}, {"orientation", "source"}, {"scale", "source"}},
       "Unable to apply spreadsheet print settings. Check whether the workbook is protected or damaged."},
  };
  for (const Case& c : cases) {
    // The rows reuse one harness and one job id, so a refusal that left its job listed would make
    // the next row answer that the job already exists.
    CommandResult r = convert(harness, "refused", c.name, c.bytes, c.settings);
    ASSERT_TRUE(r.is_error()) << c.name;
    EXPECT_EQ(r.error, c.message) << c.name;
  }
  EXPECT_TRUE(harness.states().office_jobs->jobs.lock()->empty());
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

// The running office processes of this test program's conversions.
std::vector<pid_t> office_processes() {
  // The process id limits the search to this program's work folders while other tests run
  // alongside, and the closing dash keeps id 12 from matching 123.
  return test::live_processes_with_cmdline("zarvo-office-" + std::to_string(::getpid()) + "-");
}

std::string comm_of(pid_t pid) {
  std::string name = test::read_text("/proc/" + std::to_string(pid) + "/comm");
  // The kernel ends comm with a newline, which would spoil comparisons. The empty check comes
  // first because back() on an empty string is undefined.
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The profile URL a running soffice.bin was given; empty while its arguments cannot be read (the
// process has just ended).
std::string profile_of(pid_t pid) {
  static const std::string prefix = "-env:UserInstallation=";
  std::vector<std::string> args = test::process_args(pid);
  // Only the first argument after the program is looked at. rfind from position 0 can match
  // nowhere but at the start.
  if (args.size() < 2 || args[1].rfind(prefix, 0) != 0) return {};
  return args[1].substr(prefix.size());
}

std::string osl_pipe(const std::string& name) { return "/tmp/OSL_PIPE_" + std::to_string(::geteuid()) + "_" + name; }

TEST(RealOfficeCancel, CancelEndsTheSuiteAndLeavesNothingBehind) {
  test::CommandHarness harness;
  CommandResult result;
  // convert blocks until the job ends, so it needs its own thread. It writes result by reference,
  // and result may be read only after the join.
  std::thread job([&] { result = convert(harness, "cancel-me", "long.odt", document("long.odt")); });

  // Wait for the suite's main process and its single-instance socket.
  pid_t office = 0;
  std::string profile_url;
  ASSERT_TRUE(test::eventually(
      [&] {
        for (pid_t pid : office_processes()) {
          // The search goes by command line, which the launcher can share with the main process,
          // so the process name settles which one this is.
          if (comm_of(pid) != "soffice.bin") continue;
          profile_url = profile_of(pid);
          if (profile_url.empty()) continue;
          office = pid;
          return true;
        }
        return false;
      },
      60s));
  const pid_t group = test::process_group_of(office);
  const std::string socket = osl_pipe(office_instance_pipe_name(profile_url));
  // The socket must be seen to exist first, or its absence at the end would not show that it was
  // removed.
  EXPECT_TRUE(test::eventually([&] { return fs::exists(fs::symlink_status(socket)); }, 60s)) << socket;

  // While it runs, its id is taken.
  CommandResult duplicate = convert(harness, "cancel-me", "a.docx", document("text.docx"));
  EXPECT_EQ(duplicate.error, "Conversion job already exists");

  // The cancel command only asks; the conversion's own answer comes on the other thread. The time
  // therefore runs up to the join.
  auto cancelled_at = std::chrono::steady_clock::now();
  CommandResult cancel = harness.call(cancel_office_conversion, "cancel_office_conversion", {{"jobId", "cancel-me"}});
  EXPECT_TRUE(cancel.json.is_null());
  job.join();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled_at);
  RecordProperty("cancel_to_answer_ms", static_cast<int>(took.count()));
  std::printf("cancel answered after %lld ms\n", static_cast<long long>(took.count()));

  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error, "Conversion cancelled");
  // A killed process can stay visible for a moment, so this polls and does not look just once.
  EXPECT_TRUE(test::eventually([&] { return test::live_processes_in_group(group).empty(); }));
  EXPECT_TRUE(test::eventually([&] { return office_processes().empty(); }));
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << socket;

  // The id was removed: it is accepted again (and this input is refused inside the job).
  CommandResult again = convert(harness, "cancel-me", "empty.docx", {});
  EXPECT_EQ(again.error, "Empty Office file");
}

TEST(RealOfficeCancel, CancelOnTheSpreadsheetPathEndsListenerAndWorker) {
  test::CommandHarness harness;
  CommandResult result;
  std::thread job([&] {
    result = convert(harness, "sheet-cancel", "sheet.ods", document("sheet.ods"),
                     Json{{"pageSize", "A4"}, {"orientation", "landscape"}, {"scale", "sheet"}});
  });
  pid_t worker = 0, listener = 0;
  std::string pipe, profile_url;
  ASSERT_TRUE(test::eventually(
      [&] {
        for (pid_t pid : office_processes()) {
          std::vector<std::string> args = test::process_args(pid);
          // The worker is known by its script at index 1 and its six arguments. Index 2 is the
          // pipe name whose socket must be gone at the end.
          if (args.size() == 6 && fs::path(args[1]).filename() == "calc_export.py") {
            worker = pid;
            pipe = args[2];
          }
          // The URL is assigned inside the condition, so a process with unreadable arguments is
          // not taken as the listener. Both ids outlive one poll, so the two processes need not be
          // found in the same pass.
          if (comm_of(pid) == "soffice.bin" && !(profile_url = profile_of(pid)).empty()) listener = pid;
        }
        return worker && listener;
      },
      60s));
  const std::string socket = osl_pipe(office_instance_pipe_name(profile_url));
  EXPECT_TRUE(test::eventually([&] { return fs::exists(fs::symlink_status(socket)); }, 60s)) << socket;
  const pid_t worker_group = test::process_group_of(worker), listener_group = test::process_group_of(listener);
  // Separate groups mean that a signal to one does not reach the other, so the cancel has to end
  // both.
  EXPECT_NE(worker_group, listener_group);
  harness.call(cancel_office_conversion, "cancel_office_conversion", {{"jobId", "sheet-cancel"}});
  job.join();
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error, "Conversion cancelled");
  EXPECT_TRUE(test::eventually([&] { return test::live_processes_in_group(worker_group).empty(); }));
  EXPECT_TRUE(test::eventually([&] { return test::live_processes_in_group(listener_group).empty(); }));
  EXPECT_TRUE(office_processes().empty());
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
  // Two sockets are involved: this one is named by the worker's argument, the next one is derived
  // from the profile URL.
  EXPECT_FALSE(fs::exists(fs::symlink_status(osl_pipe(pipe)))) << pipe;
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << socket;
}

TEST(RealOffice, OfficeAvailableCommand) {
  test::CommandHarness harness;
  EXPECT_EQ(harness.call(office_available_command, "office_available", Json::object()).json, Json(true));
}

}  // namespace
}  // namespace zarvo
