// The print job on a recording device: which failures abort the spooler document, where a cancel
// is noticed, the progress events, the page images drawn into their cells, and one job at a time.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "src/native_print/print_system.h"
#include "tests/print/print_test_support.h"

using namespace zarvo;
using namespace zarvo::print_test;

namespace {

// Each test gets its own command table, states and fake system, so a job or cancel flag left by
// one test can't reach the next.
struct PrintJobTest : ::testing::Test {
  Commands c;
  std::shared_ptr<FakePrintSystem> system = std::make_shared<FakePrintSystem>();

  // The fake has to be installed before a command looks up the print system. The data directory
  // moves under a temporary folder named after the process id, so parallel test processes don't
  // share files.
  void SetUp() override {
    set_print_system(system);
    root = std::filesystem::temp_directory_path() / ("zarvo-print-job-" + std::to_string(::getpid()));
    setenv("XDG_DATA_HOME", root.c_str(), 1);
  }
  void TearDown() override {
    set_print_system(nullptr);
    // With an error code, remove_all reports trouble instead of throwing, so a folder that was
    // never created doesn't fail the test.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Opens the print window with the document, optionally marked for low resolution.
  void document(const Bytes& pdf, bool low_resolution = false) {
    // Opening comes first because its answer is the job id that the upload must carry in its
    // header. The ASSERT lines leave only this helper; the calling test carries on after a failure
    // here.
    CommandResult r = c.call("open_print_preview", "main", {{"name", "Report.pdf"}, {"theme", "light"}});
    ASSERT_FALSE(r.is_error()) << r.error;
    std::map<std::string, std::string> h{{"x-zarvo-print-job", Commands::json(r).get<std::string>()}};
    if (low_resolution) h["x-zarvo-print-max-dpi"] = "150";
    ASSERT_TRUE(c.upload("main", pdf, h).json.get<bool>());
  }
  CommandResult print(Json settings) { return c.call("native_print_pdf", "print-preview", {{"settings", settings}}); }
  // Returns a copy taken under the lock, so a test can search the list without holding the mutex
  // the device needs for recording.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lk(system->record->mu);
    return system->record->calls;
  }
  std::filesystem::path root;
};

// The device's last_error gives "Injected failure" followed by a space and a newline. The expected
// text has neither, so the message must be trimmed before the code is appended.
std::string injected(const std::string& text) { return text + ": Injected failure (os error 1234)"; }

}  // namespace

TEST_F(PrintJobTest, PrintsEverySheetAndAnswersTheJobId) {
  document(make_colored_pdf(3));
  // Writing progress into the device's own record puts both kinds of event in one ordered list.
  // The callback runs while the application double holds its mutex, so calling c.app.progress()
  // from here would deadlock.
  c.app.on_emit = [&](const test_support::RecordingApp::Emitted& e) {
    system->record->add("progress " + e.payload.dump());
  };
  CommandResult r = print(settings_json({1, 2, 3}));
  ASSERT_FALSE(r.is_error()) << r.error;
  // 42 is what the recording device returns from start_doc, so the command passes the spooler's
  // job number through unchanged.
  EXPECT_EQ(r.json_dump(), "42");
  // Each progress event follows its sheet's end.
  std::vector<std::string> shape;
  // rfind with position 0 is a prefix test. Clip and stretch entries carry coordinates, which are
  // checked in PageImagesInTheirCells; here only the order matters.
  for (const auto& call : calls())
    if (call.rfind("clip", 0) != 0 && call.rfind("stretch", 0) != 0) shape.push_back(call);
  EXPECT_EQ(shape, (std::vector<std::string>{
                       "start_doc Report.pdf", "start_page", "save", "restore", "end_page",
                       R"(progress {"completed":1,"total":3})", "start_page", "save", "restore", "end_page",
                       R"(progress {"completed":2,"total":3})", "start_page", "save", "restore", "end_page",
                       R"(progress {"completed":3,"total":3})", "end_doc", "delete"}));
  for (const auto& e : c.app.emitted) EXPECT_EQ(e.window, "print-preview");
  EXPECT_FALSE(c.states.print_state->printing.load());
}

TEST_F(PrintJobTest, FailuresAbortTheDocumentOnceItHasStarted) {
  struct Case {
    const char* op;
    std::string error;
    bool aborted;
  } cases[] = {
      {"start_doc", injected("Unable to start print job"), false},
      {"start_page", injected("Unable to start printer page"), true},
      {"save", injected("Unable to prepare print region"), true},
      {"stretch", injected("The printer could not draw this page"), true},
      {"end_page", injected("Unable to finish printer page"), true},
      {"end_doc", injected("Unable to submit print job"), true},
  };
  document(make_colored_pdf(2));
  for (const auto& k : cases) {
    // A fresh record per case keeps the counts from adding up across cases. It must be in place
    // before print, because the device takes its record when it is opened.
    system->record = std::make_shared<DeviceRecord>();
    system->script = DeviceScript{};
    system->script.fail = k.op;
    // start_doc and end_doc run once per job, so they fail on their first call. The others fail on
    // their second: with two pages on two sheets, sheet 1 succeeds and sheet 2 breaks.
    system->script.fail_after = std::string(k.op) == "start_doc" || std::string(k.op) == "end_doc" ? 0 : 1;
    CommandResult r = print(settings_json({1, 2}));
    EXPECT_EQ(r.error, k.error) << k.op;
    EXPECT_EQ(system->record->count("abort_doc"), k.aborted ? 1 : 0) << k.op;
    // The device records a call before deciding whether it fails, so a failing end_doc still
    // counts once and is then followed by abort_doc.
    EXPECT_EQ(system->record->count("end_doc"), std::string(k.op) == "end_doc" ? 1 : 0) << k.op;
    // The device's destructor writes "delete", so finding it last shows that the device is
    // released on each failure path, after any abort.
    EXPECT_EQ(calls().back(), "delete") << k.op;
    if (std::string(k.op) == "stretch") {
      // The drawing state is restored before the failure is looked at.
      auto all = calls();
      auto failed = std::find_if(all.rbegin(), all.rend(), [](auto& s) { return s.rfind("stretch", 0) == 0; });
      // The search ran backwards, so one step back on the reverse iterator is the call made right
      // after the failed stretch.
      EXPECT_EQ(*(failed - 1), "restore");
    }
    EXPECT_FALSE(c.states.print_state->printing.load()) << k.op;
  }
  // The document stays for another try.
  system->record = std::make_shared<DeviceRecord>();
  system->script = DeviceScript{};
  EXPECT_EQ(print(settings_json({1, 2})).json_dump(), "42");
}

TEST_F(PrintJobTest, FailuresBeforeThePrinterTouchNoDevice) {
  document(make_colored_pdf(3));
  // Copies start at 1, so 0 is refused with the general settings message rather than one of its
  // own.
  Json bad_copies = settings_json({1});
  bad_copies["copies"] = 0;
  struct Case {
    Json settings;
    std::string error;
  } cases[] = {
      {settings_json({0}), "The page range is outside this document."},
      {settings_json({1, 4}), "The page range is outside this document."},
      {settings_json({1}, ""), "Select a printer."},
      {settings_json({1}, "Gone"), "Unable to open printer: The printer or class does not exist. (os error 1030)"},
      {bad_copies, "Check the printer, page range and print settings."},
  };
  // Pages count from 1: in this three-page document 0 lies below the range and 4 above it, and one
  // bad page rejects the whole list {1, 4}.
  for (const auto& k : cases) EXPECT_EQ(print(k.settings).error, k.error) << k.settings.dump();
  EXPECT_EQ(system->devices_opened, 0);

  // A document the rasteriser cannot read.
  Commands other;
  other.call("open_print_preview", "main", {{"name", "x"}, {"theme", "light"}, {"bytes", {37, 80, 68, 70, 45, 120}}});
  CommandResult r = other.call("native_print_pdf", "print-preview", {{"settings", settings_json({1})}});
  // Only the prefix is compared, since the rest of the text comes from the PDF reader.
  EXPECT_EQ(r.error.rfind("System PDF: ", 0), 0u) << r.error;
  EXPECT_EQ(system->devices_opened, 0);
  // A settings value that does not read fails through the argument reader.
  Json wrong = settings_json({1});
  // A fraction is refused rather than cut down to 9, and the error names the whole `settings`
  // argument, not the field.
  wrong["paper"] = 9.5;
  EXPECT_EQ(print(wrong).error,
            "invalid args `settings` for command `native_print_pdf`: invalid type: floating point `9.5`, expected i16");
}

TEST_F(PrintJobTest, CancelIsNoticedAtEachCheck) {
  document(make_colored_pdf(3));
  PrintState& state = *c.states.print_state;
  struct Case {
    const char* name;
    // The second argument is a counter the loop sets to zero for each case, so a trigger can act
    // on the nth call of an operation.
    std::function<void(const std::string&, int&)> trigger;  // op, how often it was seen
    int progress_events;
    int stretches;
    bool end_doc;
  } cases[] = {
      {"before the first sheet",
       [&](const std::string& op, int&) {
         // The flag is raised inside start_doc, so the job must clear any old request before that
         // call, or this one would be lost.
         if (op == "start_doc") state.cancel_requested = true;
       },
       0, 0, false},
      {"between two slots of a sheet",
       [&](const std::string& op, int& seen) {
         if (op == "stretch" && ++seen == 1) state.cancel_requested = true;
       },
       0, 1, false},
      {"after the last drawing",
       [&](const std::string& op, int& seen) {
         // Four slots at two per sheet make two sheets, so the second end_page is the last. Its
         // progress event is still sent, giving 2 events and 4 drawings, and the cancel is caught
         // before end_doc.
         if (op == "end_page" && ++seen == 2) state.cancel_requested = true;
       },
       2, 4, false},
  };
  for (const auto& k : cases) {
    system->record = std::make_shared<DeviceRecord>();
    int seen = 0;
    system->script = DeviceScript{};
    // The callback refers to the loop's local `seen`, so the script must be replaced before the
    // next job runs, as each pass does.
    system->script.on_call = [&](const std::string& op) { k.trigger(op, seen); };
    c.app.emitted.clear();
    Json two_up = settings_json({1, 2, 3, 1});
    two_up["layoutMode"] = "multiple";
    two_up["copiesPerSheet"] = 2;
    EXPECT_EQ(print(two_up).error, "PRINT_CANCELLED") << k.name;
    EXPECT_EQ(system->record->count("abort_doc"), 1) << k.name;
    EXPECT_EQ(system->record->count("stretch"), k.stretches) << k.name;
    EXPECT_EQ(system->record->count("end_doc"), 0) << k.name;
    EXPECT_EQ(static_cast<int>(c.app.progress().size()), k.progress_events) << k.name;
    EXPECT_FALSE(state.printing.load());
  }
  // A cancel while no job runs does not reach the next job.
  system->record = std::make_shared<DeviceRecord>();
  system->script = DeviceScript{};
  EXPECT_TRUE(c.call("cancel_native_print", "print-preview").json.is_null());
  // The idle cancel does leave the flag set. The next print succeeds only because a starting job
  // clears it.
  EXPECT_TRUE(state.cancel_requested.load());
  EXPECT_EQ(print(settings_json({1, 2, 3})).json_dump(), "42");
  EXPECT_EQ(system->record->count("end_doc"), 1);
}

TEST_F(PrintJobTest, PageImagesInTheirCells) {
  document(make_pdf({{595.28, 841.89, 1, 0, 0}, {595.28, 841.89, 0, 0, 1}}));
  // One sheet of the page: the clip is the printable area; the image fills it, centred.
  ASSERT_FALSE(print(settings_json({1})).is_error());
  auto all = calls();
  // The sheet is 4960 by 7016 dots with an offset of 100 on each axis. The clip starts at 0 0, so
  // drawing coordinates count from the printable corner, not the paper's edge.
  EXPECT_NE(std::find(all.begin(), all.end(), "clip 0 0 4760 6816"), all.end());
  {
    std::lock_guard<std::mutex> lk(system->record->mu);
    ASSERT_EQ(system->record->images.size(), 1u);
    const auto& px = system->record->images[0];
    EXPECT_EQ(px[0], 0);  // red: blue, green, red
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 255);
  }
  auto stretch = *std::find_if(all.begin(), all.end(), [](auto& s) { return s.rfind("stretch", 0) == 0; });
  int x, y, w, h, pw, ph;
  ASSERT_EQ(std::sscanf(stretch.c_str(), "stretch %d %d %d %d %dx%d", &x, &y, &w, &h, &pw, &ph), 6);
  EXPECT_NEAR(x + w / 2.0, 4760 / 2.0, 1);
  EXPECT_NEAR(y + h / 2.0, 6816 / 2.0, 1);
  // Width is the tighter limit: 4760 / 595.28 is about 8.00 dots per point, against 6816 / 841.89,
  // about 8.10 for the height.
  EXPECT_EQ(w, 4760);  // an A4 page fits the printable width
  // 4760 dots at 600 per inch are 7.933 inches, and times 150 that gives 1190 pixels.
  EXPECT_EQ(pw, 1190);  // at 150 dots per inch

  // Colour off: every pixel grey. "repeat" with four slots: one image drawn four times.
  system->record = std::make_shared<DeviceRecord>();
  Json grey = settings_json({2});
  grey["color"] = false;
  grey["layoutMode"] = "repeat";
  grey["copiesPerSheet"] = 4;
  ASSERT_FALSE(print(grey).is_error());
  std::lock_guard<std::mutex> lk(system->record->mu);
  ASSERT_EQ(system->record->images.size(), 4u);
  // Equal addresses show that the page was rendered once and its buffer reused. The pointers are
  // only compared, never read, as the buffer may be gone by now.
  for (auto* a : system->record->image_addresses) EXPECT_EQ(a, system->record->image_addresses[0]);
  const auto& px = system->record->images[0];
  // Each pixel takes four bytes; the fourth is not a colour and is left out of the comparison.
  for (std::size_t i = 0; i < px.size(); i += 4) {
    ASSERT_EQ(px[i], px[i + 1]);
    ASSERT_EQ(px[i + 1], px[i + 2]);
  }
  // A blue weight of 0.114 gives 255 × 0.114 = 29.07, stored as 29.
  EXPECT_EQ(px[0], 29);  // pure blue (0, 0, 255) prints as grey 29
}

TEST_F(PrintJobTest, LowResolutionDocuments) {
  document(make_pdf({{595.28, 841.89, 1, 1, 1}, {0.2, 0.2, 0, 0, 0}}), true);
  Json settings = settings_json({1});
  settings["resolutionDpi"] = 600;
  ASSERT_FALSE(print(settings).is_error());
  auto all = calls();
  auto stretch = *std::find_if(all.begin(), all.end(), [](auto& s) { return s.rfind("stretch", 0) == 0; });
  int x, y, w, h, pw, ph;
  ASSERT_EQ(std::sscanf(stretch.c_str(), "stretch %d %d %d %d %dx%d", &x, &y, &w, &h, &pw, &ph), 6);
  EXPECT_NEAR(pw, 1190, 1);  // 150 dots per inch, not 600
  // The cap changes only the image's pixel count. The drawn size stays 4760 dots, so the device
  // enlarges 1190 pixels fourfold.
  EXPECT_EQ(w, 4760);
  // A page that comes out below one pixel at 150 dots per inch.
  system->record = std::make_shared<DeviceRecord>();
  Json tiny = settings_json({2});
  // "actual" keeps the page's own size, where "fit" would enlarge it. 0.2 points × 150 / 72 is
  // about 0.42 pixels, and this is found only after the document has started, hence the abort.
  tiny["scale"] = "actual";
  EXPECT_EQ(print(tiny).error, "The page is too small at the permitted print resolution.");
  EXPECT_EQ(system->record->count("abort_doc"), 1);
}

TEST_F(PrintJobTest, OneJobAtATime) {
  document(make_colored_pdf(1));
  // Set before the thread starts, so the first job cannot slip through open_device before the gate
  // is shut.
  system->hold = true;
  auto first = std::async(std::launch::async, [&] { return print(settings_json({1})); });
  // The first has been accepted once it waits for its device.
  for (int i = 0; i < 500 && !c.states.print_state->printing.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(c.states.print_state->printing.load());
  // The refusal must come before a device is opened, or this call would block at the same gate.
  EXPECT_EQ(print(settings_json({1})).error, "A print job is running.");
  EXPECT_EQ(c.call("native_printer_properties", "print-preview", {{"settings", settings_json({1})}}).error,
            "A print job is running.");
  // The print window refuses to close meanwhile.
  EXPECT_TRUE(c.call("close_print_preview", "print-preview").json.is_null());
  // The close command answers null as if it had worked, so only the window's continued existence
  // shows the refusal.
  EXPECT_TRUE(c.app.host.exists("print-preview"));
  // The gate must open before first.get(), which would otherwise wait forever.
  system->release();
  CommandResult answered = first.get();
  EXPECT_EQ(answered.json_dump(), "42");
  EXPECT_FALSE(c.states.print_state->printing.load());
  EXPECT_EQ(print(settings_json({1})).json_dump(), "42");
}

TEST_F(PrintJobTest, PrintersCapabilitiesAndLayoutOfTheSystem) {
  // "b" is listed twice on purpose: the answer keeps one entry, with the status of the first.
  system->printers = {{"b", "ready"}, {"Fake", "offline"}, {"a", "error"}, {"b", "paper-out"}};
  EXPECT_EQ(c.call("native_printers", "print-preview").json_dump(),
            R"([{"name":"Fake","isDefault":true,"status":"offline"},{"name":"a","isDefault":false,"status":"error"},)"
            R"({"name":"b","isDefault":false,"status":"ready"}])");
  EXPECT_EQ(c.call("native_printer_capabilities", "print-preview", {{"printer", ""}}).error, "Select a printer.");
  EXPECT_EQ(c.call("native_printer_capabilities", "print-preview", {{"printer", "Fake"}}).json_dump(),
            R"({"papers":[{"id":9,"name":"A4","widthMm":210.0,"heightMm":297.0},)"
            R"({"id":1,"name":"Letter","widthMm":215.9,"heightMm":279.4}],)"
            R"("trays":[{"id":256,"name":"Tray 1"},{"id":257,"name":"Manual"}],"color":true,"duplex":true,)"
            R"("defaultPaper":9,"defaultLandscape":false,"defaultColor":true,"defaultDuplex":1,"defaultTray":0})");
  // Lengths follow whole device dots: 4960 × 25.4 / 600 = 209.97 mm rather than the nominal 210,
  // and the margin of 100 dots is 4.23 mm.
  EXPECT_EQ(c.call("native_print_layout", "print-preview", {{"settings", settings_json({1})}}).json_dump(),
            R"({"widthMm":209.97333333333333,"heightMm":297.0106666666667,"leftMm":4.233333333333333,)"
            R"("topMm":4.233333333333333,"printableWidthMm":201.50666666666666,"printableHeightMm":288.544})");
  // An empty page list counts as bad settings, not as a range outside the document.
  EXPECT_EQ(c.call("native_print_layout", "print-preview", {{"settings", settings_json({})}}).error,
            "Check the printer, page range and print settings.");
}
