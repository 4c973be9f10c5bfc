// The print document hand-off and the print window commands, with a scripted window host: the
// caller checks, uploads and failure reports by job id, the window's size, title and address,
// its close and destruction, and the failures while it opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "src/lib/print_window.h"
#include "src/lib/ui_call.h"
#include "tests/print/print_test_support.h"

using namespace zarvo;
using namespace zarvo::print_test;

namespace {

// Runs the print commands against a scripted window host and checks both their answers and the
// state they leave behind. Opening a job from window main yields a job id; uploads and failure
// reports carry that id, and window print-preview reads the outcome through print_document_info
// and take_print_job. The document lives in states.print_job and the windows in app.host, so a
// test can look at either without a command. Order matters: an upload finds its job after the
// open, and a second open meets the existing window, which is why tests that open repeatedly build
// a fresh Commands.
const Bytes kPdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};

// gtest builds a new fixture object for each test, so the job, the windows and the operation log
// in c start fresh. c is constructed before SetUp sets the data folder; the commands themselves
// run after it.
struct PrintWindowTest : ::testing::Test {
  Commands c;

  void SetUp() override {
    // The per-user data folder of these tests.
    root = std::filesystem::temp_directory_path() / ("zarvo-print-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    // The last argument lets setenv overwrite, so the blocked path that
    // NoDataFolderLeavesNoDocument sets is replaced before the next test of this fixture runs a
    // command.
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    // The limit belongs to the process and not to c, so it has to be put back here after
    // AHungUiThreadTimesOutAndLaterDoesNothing lowers it.
    set_ui_wait_limit(std::chrono::milliseconds(10000));
  }
  void TearDown() override {
    // With an error code, remove_all reports a file system failure there instead of throwing out
    // of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Opens the preview from main and returns the job id. A failure is recorded and gives an empty
  // id; EXPECT is used because gtest's ASSERT macros need a function that returns void.
  std::string open(Json args = {{"name", "doc.pdf"}, {"theme", "light"}}) {
    CommandResult r = c.call("open_print_preview", "main", std::move(args));
    EXPECT_FALSE(r.is_error()) << r.error;
    return r.is_error() ? "" : Commands::json(r).get<std::string>();
  }
  // Sends a raw body from main under the given job id. The result is handed back unchecked, since
  // callers look for true, for false and for an error text.
  CommandResult upload(const std::string& id, Bytes body = kPdf, std::optional<std::string> dpi = std::nullopt) {
    std::map<std::string, std::string> h{{"x-zarvo-print-job", id}};
    // The header is left out when no limit is given, because a missing limit is accepted while an
    // empty one is refused as invalid.
    if (dpi) h["x-zarvo-print-max-dpi"] = *dpi;
    return c.upload("main", std::move(body), h);
  }
  // Asks as print-preview, the window that is allowed to read the document, so it also shows what
  // that window would see.
  Json info() { return Commands::json(c.call("print_document_info", "print-preview")); }
  // Looks straight into the shared state, so it tells whether a document is held even when no
  // print window exists to ask for it.
  bool pending() { return c.states.print_job->document.lock()->has_value(); }

  std::filesystem::path root;
};

}  // namespace

// Sends each listed command from the window that may not use it and compares the exact refusal.
// Commands meant for main are tried from print-preview, and the others the opposite way.
TEST_F(PrintWindowTest, EveryPrintCommandRefusesTheOtherWindow) {
  Json settings = settings_json({1});
  struct Case {
    const char* name;
    const char* wrong_window;
    Json args;
    const char* refusal;
  } cases[] = {
      {"open_print_preview", "print-preview", {{"name", "a"}, {"theme", "light"}},
       "Print requests must come from the document window"},
      {"fail_print_document", "print-preview", {{"jobId", "x"}, {"error", "e"}},
       "Only the document window can prepare print data"},
      {"print_document_info", "main", Json::object(), "Only the print window can read this document."},
      {"take_print_job", "main", Json::object(), "Print data is only available to Print Preview"},
      {"close_print_preview", "main", Json::object(), "Only Print Preview can close itself"},
      {"set_print_preview_theme", "main", {{"theme", "dark"}}, "Only Print Preview may configure its theme"},
      {"native_printers", "main", Json::object(), "Only the print window can use this command."},
      {"native_printer_capabilities", "main", {{"printer", "Fake"}}, "Only the print window can use this command."},
      {"native_printer_properties", "main", {{"settings", settings}}, "Only the print window can use this command."},
      {"native_print_layout", "main", {{"settings", settings}}, "Only the print window can use this command."},
      {"native_print_pdf", "main", {{"settings", settings}}, "Only the print window can use this command."},
      {"cancel_native_print", "main", Json::object(), "Only the print window can use this command."},
  };
  const std::string id = open();
  // The job is opened and filled first, so that a refusal can come from the window check and not
  // from a document that is absent or still being prepared.
  ASSERT_TRUE(upload(id).json.get<bool>());
  for (const auto& k : cases) {
    CommandResult r = c.call(k.name, k.wrong_window, k.args);
    EXPECT_EQ(r.error, k.refusal) << k.name;
  }
  // A valid upload from the print window is refused too, and changes nothing.
  CommandResult r = c.upload("print-preview", kPdf, {{"x-zarvo-print-job", id}});
  EXPECT_EQ(r.error, "Only the document window can prepare print data");
  // cancel_native_print was among the refused calls, so a set flag here would mean that it acted
  // before it checked its caller.
  EXPECT_FALSE(c.states.print_state->cancel_requested.load());
  EXPECT_TRUE(info()["ready"].get<bool>());
}

// Follows one job from open to a replaced upload: not ready, refused bodies, uploads under wrong
// ids, a low resolution upload, a full one, then a failure report and its removal. The steps share
// one document, so their order is part of the test.
TEST_F(PrintWindowTest, UploadsAndReportsFollowTheJobId) {
  const std::string id = open({{"name", "doc.pdf"}, {"theme", "light"}, {"currentPage", 4}});
  // The id has the textual form of a version 4 UUID: 36 characters, with the version digit at
  // index 14, after 8 and 4 digits and two hyphens.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(c.call("print_document_info", "print-preview").json_dump(),
            R"({"name":"doc.pdf","currentPage":4,"ready":false,"error":null,"lowResolution":false})");
  // Before the upload, taking and printing both answer with the waiting text, so a print window
  // that asks too early can tell this from a lost document.
  EXPECT_EQ(c.call("take_print_job", "print-preview").error, "Print document is still being prepared");
  EXPECT_EQ(c.call("native_print_pdf", "print-preview", {{"settings", settings_json({1})}}).error,
            "Print document is still being prepared");

  // The headers are spelled out here because upload() always sends a job id. The rows also fix the
  // order of checks: job id "other" with limit "0150" gives the resolution error, where an unknown
  // id by itself would give a plain false. A control character in the id counts as a missing id,
  // and "%PDF" fails for want of the hyphen.
  struct Case {
    std::map<std::string, std::string> headers;
    Bytes body;
    std::string error;
  } refused[] = {
      {{}, kPdf, "Missing print job id"},
      {{{"x-zarvo-print-job", "id\x01"}}, kPdf, "Missing print job id"},
      {{{"x-zarvo-print-job", id}, {"x-zarvo-print-max-dpi", "300"}}, kPdf, "Invalid print resolution limit"},
      {{{"x-zarvo-print-job", "other"}, {"x-zarvo-print-max-dpi", "0150"}}, kPdf, "Invalid print resolution limit"},
      {{{"x-zarvo-print-job", id}, {"x-zarvo-print-max-dpi", ""}}, kPdf, "Invalid print resolution limit"},
      {{{"x-zarvo-print-job", id}}, {'%', 'P', 'D', 'F'}, "Invalid PDF print data"},
      {{{"x-zarvo-print-job", id}}, {'<', 'h', 't', 'm', 'l'}, "Invalid PDF print data"},
  };
  for (auto& k : refused) EXPECT_EQ(c.upload("main", k.body, k.headers).error, k.error);
  // A JSON body is not the upload.
  CommandCall json_call;
  // The call is built by hand and run directly, because c.upload sends a raw body. The numbers 37,
  // 80, 68, 70, 45 spell "%PDF-", so the content would pass and the refusal is about how it was
  // carried.
  json_call.name = "set_print_document";
  json_call.window = "main";
  json_call.args = Json{{"bytes", {37, 80, 68, 70, 45}}};
  json_call.headers = {{"x-zarvo-print-job", id}};
  EXPECT_EQ(run_command(*c.table.find("set_print_document"), json_call, c.states, c.app).error,
            "Expected binary PDF print data");
  // None of the refused uploads may have stored its body, although several of them named the right
  // job.
  EXPECT_FALSE(info()["ready"].get<bool>());

  // Five bytes are enough; an empty id and an unknown id change nothing.
  EXPECT_FALSE(upload("", {'%', 'P', 'D', 'F', '-'}).json.get<bool>());
  EXPECT_FALSE(upload("not-the-id").json.get<bool>());
  // The limit "150" is accepted where "0150" was not, and marks the document as low resolution.
  EXPECT_TRUE(upload(id, {'%', 'P', 'D', 'F', '-'}, "150").json.get<bool>());
  EXPECT_EQ(info()["lowResolution"], true);
  EXPECT_EQ(info()["ready"], true);
  // A later upload replaces the mark together with the bytes: without the header lowResolution
  // goes back to false.
  EXPECT_TRUE(upload(id).json.get<bool>());
  EXPECT_EQ(info()["lowResolution"], false);

  // A failure report after the upload keeps the bytes; taking them twice gives the same bytes.
  EXPECT_TRUE(c.call("fail_print_document", "main", {{"jobId", id}, {"error", "No permission"}}).json.is_null());
  EXPECT_EQ(info()["error"], "No permission");
  EXPECT_EQ(info()["ready"], true);
  // The error is still set at this point, yet taking succeeds: stored bytes win over a reported
  // failure. AFailedPreparationReachesThePrintWindow shows the other case, where no bytes exist
  // and the error is the answer.
  CommandResult first = c.call("take_print_job", "print-preview");
  CommandResult second = c.call("take_print_job", "print-preview");
  EXPECT_EQ(first.kind, CommandResult::Kind::Bytes);
  EXPECT_EQ(first.bytes, kPdf);
  EXPECT_EQ(second.bytes, kPdf);
  // Another upload removes the error.
  EXPECT_TRUE(upload(id).json.get<bool>());
  EXPECT_TRUE(info()["error"].is_null());
}

TEST_F(PrintWindowTest, AFailedPreparationReachesThePrintWindow) {
  const std::string id = open();
  // A report for a different job gets the same null answer as a matching one and is dropped, so a
  // late report cannot mark a newer document as failed.
  EXPECT_TRUE(c.call("fail_print_document", "main", {{"jobId", "another"}, {"error", "x"}}).json.is_null());
  EXPECT_TRUE(info()["error"].is_null());
  c.call("fail_print_document", "main", {{"jobId", id}, {"error", "This PDF does not grant permission to print."}});
  // With no bytes stored, the reported text itself becomes the error of both taking and printing,
  // in place of the waiting text.
  EXPECT_EQ(c.call("take_print_job", "print-preview").error, "This PDF does not grant permission to print.");
  EXPECT_EQ(c.call("native_print_pdf", "print-preview", {{"settings", settings_json({1})}}).error,
            "This PDF does not grant permission to print.");
  // The refused print must not leave the printing flag set, since close_print_preview refuses to
  // close while it is.
  EXPECT_FALSE(c.states.print_state->printing.load());
}

// Without a document the reading and printing commands fail with their own texts, while an upload
// answers false and a failure report answers null. The sender in main may well arrive after the
// window has gone, and that is no error.
TEST_F(PrintWindowTest, WithoutADocument) {
  EXPECT_EQ(c.call("print_document_info", "print-preview").error, "No print document");
  EXPECT_EQ(c.call("take_print_job", "print-preview").error, "No pending print document");
  EXPECT_FALSE(upload("x").json.get<bool>());
  EXPECT_TRUE(c.call("fail_print_document", "main", {{"jobId", "x"}, {"error", "e"}}).json.is_null());
  EXPECT_EQ(c.call("native_print_pdf", "print-preview", {{"settings", settings_json({1})}}).error,
            "The print document is no longer available.");
}

// Checks the child window's geometry in logical units against a main window given in physical
// pixels. For 1280 by 800 at scale 1 the width is 972.8, centred at (1280 - 972.8) / 2 = 153.6.
// The minimum is 680 by 460 unless the window itself is smaller, as with 608 by 432.
TEST_F(PrintWindowTest, WindowSizeAndPosition) {
  struct Case {
    WindowFrame frame;  // physical pixels
    std::vector<double> size, minimum, corner;
  } cases[] = {
      {{1, 0, 0, 1920, 1080}, {1024, 720}, {680, 460}, {448, 180}},
      {{1, 0, 0, 1280, 800}, {972.8, 592}, {680, 460}, {153.6, 104}},
      {{1, 0, 0, 800, 600}, {608, 432}, {608, 432}, {96, 84}},
      {{1, 0, 0, 300, 200}, {256, 240}, {256, 240}, {22, -20}},
      {{1.5, 300, 150, 2880, 1620}, {1024, 720}, {680, 460}, {648, 280}},
  };
  for (const auto& k : cases) {
    // A new set for each row, because a second open in the same one would focus the existing
    // window and compute no size.
    Commands fresh;
    fresh.app.host.main_frame = k.frame;
    ASSERT_FALSE(fresh.call("open_print_preview", "main", {{"name", "a"}, {"theme", "system"}}).is_error());
    const ChildWindowSpec& spec = fresh.app.host.windows.at("print-preview").spec;
    EXPECT_NEAR(spec.width, k.size[0], 1e-9);
    EXPECT_NEAR(spec.height, k.size[1], 1e-9);
    EXPECT_NEAR(spec.min_width, k.minimum[0], 1e-9);
    EXPECT_NEAR(spec.min_height, k.minimum[1], 1e-9);
    EXPECT_NEAR(spec.x, k.corner[0], 1e-9);
    EXPECT_NEAR(spec.y, k.corner[1], 1e-9);
  }
}

// Checks what the open hands to the window host. The language match is exact, so "TH" falls back
// to English just as a missing language does.
TEST_F(PrintWindowTest, AddressTitleThemeAndOwner) {
  struct Case {
    Json language;
    const char* code;
    const char* title;
    std::size_t title_bytes;
  } cases[] = {
      {"th", "th", "\u0e1e\u0e34\u0e21\u0e1e\u0e4c - Zarvo PDF", 27},
      {"zh", "zh", "\u6253\u5370 - Zarvo PDF", 18},
      {"TH", "en", "Print - Zarvo PDF", 17},
      {nullptr, "en", "Print - Zarvo PDF", 17},
  };
  for (const auto& k : cases) {
    Commands fresh;
    Json args = {{"name", "a"}, {"theme", "dark"}};
    // A null row stands for leaving the argument out, not for sending a null.
    if (!k.language.is_null()) args["language"] = k.language;
    ASSERT_FALSE(fresh.call("open_print_preview", "main", args).is_error());
    const auto& w = fresh.app.host.windows.at("print-preview");
    EXPECT_EQ(w.spec.page, std::string("index.html?print-preview&theme=dark&lang=") + k.code);
    EXPECT_EQ(w.spec.title, k.title);
    // The byte count guards the encoding of the title: five Thai characters of three UTF-8 bytes
    // plus the 12 bytes of " - Zarvo PDF" make 27.
    EXPECT_EQ(w.spec.title.size(), k.title_bytes);
    EXPECT_EQ(w.spec.owner, "main");
    EXPECT_EQ(w.theme, WindowTheme::Dark);
    EXPECT_EQ(w.spec.profile_folder.filename(), "print-preview-webview");
    EXPECT_TRUE(w.shown);
    EXPECT_FALSE(fresh.app.host.windows.at("main").enabled);
  }
  // The order of the window operations: built, iconed, aligned, the document window disabled,
  // then shown and focused.
  Commands fresh;
  fresh.call("open_print_preview", "main", {{"name", "a"}, {"theme", "light"}});
  // The frame is read first because the size and corner come from it, and the window is shown
  // after it has been placed, so it does not appear elsewhere and jump.
  EXPECT_EQ(fresh.app.host.log, (std::vector<std::string>{"frame:main", "create:print-preview", "icon:print-preview",
                                                          "align:print-preview", "disable:main", "show:print-preview",
                                                          "focus:print-preview"}));
}

TEST_F(PrintWindowTest, ThemeTexts) {
  EXPECT_EQ(c.call("open_print_preview", "main", {{"name", "a"}, {"theme", "Dark"}}).error, "Unknown print theme");
  // The theme is refused before a document is stored, so the failed open leaves nothing to clean
  // up.
  EXPECT_FALSE(pending());
  open();
  // Checked before the existing window is looked at.
  EXPECT_EQ(c.call("open_print_preview", "main", {{"name", "a"}, {"theme", "Dark"}}).error, "Unknown print theme");
  EXPECT_EQ(c.call("set_print_preview_theme", "print-preview", {{"theme", "Light"}}).error, "Unknown print theme");
  EXPECT_TRUE(c.call("set_print_preview_theme", "print-preview", {{"theme", "dark"}}).json.is_null());
  EXPECT_EQ(c.app.host.windows.at("print-preview").theme, WindowTheme::Dark);
  // Makes the second half of a theme change fail: the window takes the new theme first and the web
  // view after it, so the error comes back with the window already changed.
  c.app.host.fail.insert("webview-theme");
  EXPECT_EQ(c.call("set_print_preview_theme", "print-preview", {{"theme", "system"}}).error, "webview theme failed");
  EXPECT_EQ(c.app.host.windows.at("print-preview").theme, WindowTheme::System);  // the window's theme stays
}

// The second call brings a new name, theme and bytes, and the bytes {1, 2} are no PDF. They would
// be refused if they were looked at, so getting the first id back shows that they are ignored.
TEST_F(PrintWindowTest, ASecondOpenFocusesTheWindowAndKeepsTheDocument) {
  const std::string id = open({{"name", "first.pdf"}, {"theme", "light"}, {"bytes", {37, 80, 68, 70, 45, 49}}});
  EXPECT_EQ(info()["ready"], true);
  // Clears the operations of the first open, so that the log compared below holds those of the
  // second call.
  c.app.host.log.clear();
  CommandResult again =
      c.call("open_print_preview", "main", {{"name", "second.pdf"}, {"theme", "dark"}, {"bytes", {1, 2}}});
  EXPECT_EQ(Commands::json(again), id);
  EXPECT_EQ(c.app.host.log, (std::vector<std::string>{"focus:print-preview"}));
  EXPECT_EQ(info()["name"], "first.pdf");
  // With the window but no document (emptied behind its back), the window is focused and the
  // call fails.
  c.states.print_job->document.lock()->reset();
  EXPECT_EQ(c.call("open_print_preview", "main", {{"name", "x"}, {"theme", "light"}}).error, "No pending print document");
}

TEST_F(PrintWindowTest, BytesAndCurrentPage) {
  // An empty array counts as given bytes and fails the PDF check; it is not treated like a missing
  // argument, which would open a window that waits for an upload.
  EXPECT_EQ(c.call("open_print_preview", "main", {{"name", "a"}, {"theme", "light"}, {"bytes", Json::array()}}).error,
            "Invalid PDF print data");
  EXPECT_FALSE(pending());
  EXPECT_FALSE(c.app.host.exists("print-preview"));
  open({{"name", "a"}, {"theme", "light"}, {"currentPage", 0}, {"bytes", {37, 80, 68, 70, 45}}});
  // Page 0 comes back as it was sent, neither raised to 1 nor taken for a missing value.
  EXPECT_EQ(info()["currentPage"], 0);
  EXPECT_EQ(info()["ready"], true);
}

TEST_F(PrintWindowTest, ClosingAndDestruction) {
  const std::string id = open();
  // While a job prints the close is refused and the page is told.
  c.states.print_state->printing = true;
  EXPECT_TRUE(c.call("close_print_preview", "print-preview").json.is_null());
  EXPECT_TRUE(c.app.host.exists("print-preview"));
  ASSERT_EQ(c.app.emitted.size(), 1u);
  EXPECT_EQ(c.app.emitted[0].window, "print-preview");
  EXPECT_EQ(c.app.emitted[0].event, "native-print-close-requested");
  EXPECT_TRUE(c.app.emitted[0].payload.is_null());
  EXPECT_TRUE(pending());
  // Without a job it closes: the document goes and the document window comes back.
  c.states.print_state->printing = false;
  c.app.host.log.clear();
  EXPECT_TRUE(c.call("close_print_preview", "print-preview").json.is_null());
  EXPECT_FALSE(c.app.host.exists("print-preview"));
  EXPECT_FALSE(pending());
  EXPECT_TRUE(c.app.host.windows.at("main").enabled);
  // The document window is enabled before it is focused, and both happen after the destruction of
  // the preview.
  EXPECT_EQ(c.app.host.log, (std::vector<std::string>{"close:print-preview", "destroy:print-preview", "enable:main",
                                                      "focus:main"}));
  // The old id no longer matches anything, so an upload still under way when the window closed is
  // dropped.
  EXPECT_FALSE(upload(id).json.get<bool>());
  // A new window gets a new document.
  EXPECT_NE(open(), id);
}

// Breaks the open at one step after another and expects the same end state: no document, no
// preview window and an enabled main window. The steps "show" and "focus:print-preview" come after
// main was disabled, so there the undo has to enable it again as well as remove the window.
TEST_F(PrintWindowTest, FailuresWhileOpeningLeaveNoDocument) {
  struct Case {
    const char* fail;
    std::string error;
    bool main_enabled;
  } cases[] = {
      {"frame", "frame failed", true},
      {"create", "create failed", true},
      {"align", "align failed", true},
      {"disable:main", "enable failed", true},
      {"show", "show failed", true},
      {"focus:print-preview", "focus failed", true},
  };
  for (const auto& k : cases) {
    Commands fresh;
    fresh.app.host.fail.insert(k.fail);
    CommandResult r = fresh.call("open_print_preview", "main", {{"name", "a"}, {"theme", "light"}});
    EXPECT_EQ(r.error, k.error) << k.fail;
    EXPECT_FALSE(fresh.states.print_job->document.lock()->has_value()) << k.fail;
    EXPECT_FALSE(fresh.app.host.exists("print-preview")) << k.fail;
    EXPECT_EQ(fresh.app.host.windows.at("main").enabled, k.main_enabled) << k.fail;
  }
}

TEST_F(PrintWindowTest, NoDataFolderLeavesNoDocument) {
  // A per-user data folder that cannot be made: its parent is a file.
  const auto blocker = root / "blocker";
  { std::ofstream(blocker) << "x"; }
  setenv("XDG_DATA_HOME", (blocker / "data").c_str(), 1);
  CommandResult r = c.call("open_print_preview", "main", {{"name", "a"}, {"theme", "light"}});
  EXPECT_TRUE(r.is_error());
  EXPECT_FALSE(pending());
  EXPECT_FALSE(c.app.host.exists("print-preview"));
  EXPECT_TRUE(c.app.host.windows.at("main").enabled);
}

TEST_F(PrintWindowTest, AHungUiThreadTimesOutAndLaterDoesNothing) {
  set_ui_wait_limit(std::chrono::milliseconds(200));
  // From here the scripted application drops work meant for the UI thread, so the command can end
  // by its time limit alone.
  c.app.drop_ui_work = true;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(c.call("open_print_preview", "main", {{"name", "a"}, {"theme", "light"}}).error, kUiTimeout);
  // Five seconds lie between the 200 ms set here and the fixture's ten, so passing shows that the
  // shorter limit was in force.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(pending());
  EXPECT_TRUE(c.app.host.log.empty());

  // A theme change waits for the UI thread the same way.
  c.app.drop_ui_work = false;
  open();
  c.app.drop_ui_work = true;
  EXPECT_EQ(c.call("set_print_preview_theme", "print-preview", {{"theme", "dark"}}).error, kUiTimeout);
  EXPECT_EQ(c.call("native_printer_properties", "print-preview", {{"settings", settings_json({1})}}).error, kUiTimeout);
}

TEST(UiCall, DroppedWorkNeverRunsAndStartedWorkIsAwaited) {
  // Keeps the posted work instead of running it at once as RecordingApp does, which lets the test
  // play a UI thread that is late.
  struct QueuedApp : test_support::RecordingApp {
    std::vector<std::function<void()>> queue;
    void post_to_ui(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
  } app;
  set_ui_wait_limit(std::chrono::milliseconds(50));
  bool ran = false;
  EXPECT_FALSE(run_on_ui_in_time(app, [&] { ran = true; }));
  ASSERT_EQ(app.queue.size(), 1u);
  // The work must notice that its caller has given up. Closures like this one capture by
  // reference, so running one after the caller returned could touch variables that no longer
  // exist.
  app.queue[0]();  // the UI thread gets to it late
  EXPECT_FALSE(ran);

  // Work that has started is awaited beyond the limit, and its exception passes on.
  test_support::RecordingApp direct;
  EXPECT_THROW(run_on_ui_in_time(direct,
                                 [] {
                                   // Twice the 50 ms limit, so the call would report a timeout if
                                   // running work were cut off.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                   throw std::runtime_error("inside");
                                 }),
               std::runtime_error);
  // This test does not use the fixture, so it restores the process-wide limit itself.
  set_ui_wait_limit(std::chrono::milliseconds(10000));
}
