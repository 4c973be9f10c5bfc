// The spreadsheet worker script run by Debian's Python against a stand-in of the office suite's
// scripting bridge (fake_uno/), which records what the script asked of it.
#include <gtest/gtest.h>

#include "src/conversion/office/spreadsheet_layout.h"
#include "src/conversion/process/run_tool.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct ScriptRun {
  std::optional<int> exit_code;
  Json events = Json::array();

  // The first event of that name, or null.
  Json event(const std::string& name) const {
    for (const Json& e : events)
      if (e["event"] == name) return e;
    return nullptr;
  }
  int count(const std::string& name) const {
    int n = 0;
    for (const Json& e : events) n += e["event"] == name;
    return n;
  }
};

ScriptRun run_script(const Json& scenario, const std::vector<std::string>& args) {
  test::TempDir tmp;
  test::write_text(tmp / "calc_export.py", kCalcExportScript);
  test::write_text(tmp / "scenario.json", scenario.dump());
  ChildCommand command;
  command.program = "/usr/bin/python3";
  command.args = {(tmp / "calc_export.py").string()};
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.env = {{"PYTHONPATH", std::string(ZARVO_CONVERSION_TEST_SRC) + "/fake_uno"},
                 {"ZARVO_FAKE_UNO_SCENARIO", (tmp / "scenario.json").string()},
                 {"ZARVO_FAKE_UNO_RECORD", (tmp / "record.json").string()}};
  auto flag = std::make_shared<std::atomic<bool>>(false);
  Outcome<ExitStatus> run = run_child_with_deadline(command, flag, 60s);
  EXPECT_TRUE(run.ok()) << run.message();
  ScriptRun out;
  if (run.ok()) out.exit_code = run.value().code;
  if (fs::exists(tmp / "record.json")) out.events = Json::parse(test::read_text(tmp / "record.json"))["events"];
  return out;
}

std::vector<std::string> worker_args(const std::string& settings) {
  return {"zarvo_calc_0123", "/work/input.xlsx", "/work/input.pdf", settings};
}

// Letter portrait and Letter landscape page styles; "Default" is shared by three sheets, one of them
// hidden, and a style named ZarurOZI_0 exists already.
Json workbook() {
  Json letter = {{"Width", 21590}, {"Height", 27940}, {"IsLandscape", false}, {"PageScale", 80},
                 {"ScaleToPages", 2},  {"ScaleToPagesX", 0},  {"ScaleToPagesY", 0},          {"DisplayName", "Default"},
                 {"Broken", 7},        {"READONLY", {"DisplayName"}}};
  Json wide = letter;
  wide["Width"] = 27940;
  wide["Height"] = 21590;
  wide["IsLandscape"] = true;
  wide["DisplayName"] = "Wide";
  return {{"styles", {{"Default", letter}, {"Wide", wide}, {"ZarurOZI_0", letter}}},
          {"sheets",
           {{{"visible", true}, {"style", "Default"}},
            {{"visible", true}, {"style", "Default"}},
            {{"visible", false}, {"style", "Default"}},
            {{"visible", true}, {"style", "Wide"}}}},
          {"new_style_failing", {"Broken"}},
          {"connect_failures", 3}};
}

TEST(CalcExportScript, ClonesAStylePerVisibleSheetAndExports) {
  ScriptRun run = run_script(workbook(), worker_args(R"({"pageSize":"A4","orientation":"landscape","scale":"width"})"));
  ASSERT_EQ(run.exit_code, 0) << run.events.dump();

  // Connection retried until the listener answered.
  EXPECT_EQ(run.count("resolve"), 4);
  EXPECT_EQ(run.event("resolve")["url"], "uno:pipe,name=zarvo_calc_0123;urp;StarOffice.ComponentContext");
  Json load = run.event("load");
  EXPECT_EQ(load["url"], "file:///work/input.xlsx");
  EXPECT_EQ(load["frame"], "_blank");
  EXPECT_EQ(load["flags"], 0);
  EXPECT_EQ(load["props"], (Json{{"Hidden", true}, {"ReadOnly", true}, {"Silent", true},
                                 {"MacroExecutionMode", 0}, {"UpdateDocMode", 0}}));

  Json store = run.event("store");
  EXPECT_EQ(store["url"], "file:///work/input.pdf");
  EXPECT_EQ(store["props"], (Json{{"FilterName", "calc_pdf_Export"}, {"Overwrite", false}}));
  // One new style per visible sheet; the hidden sheet keeps its style; a taken name gets "_".
  EXPECT_EQ(store["sheets"], (Json{"ZarurOZI_0_", "ZarurOZI_1", "Default", "ZarurOZI_3"}));
  const Json& styles = store["styles"];
  EXPECT_EQ(styles["Default"]["Width"], 21590);  // the source style is left as it was
  EXPECT_EQ(styles["Default"]["PageScale"], 80);
  for (const char* name : {"ZarurOZI_0_", "ZarurOZI_1", "ZarurOZI_3"}) {
    const Json& s = styles[name];
    EXPECT_EQ(s["Width"], 29700) << name;
    EXPECT_EQ(s["Height"], 21000) << name;
    EXPECT_EQ(s["IsLandscape"], true) << name;
    EXPECT_EQ(s["PageScale"], 100) << name;
    EXPECT_EQ(s["ScaleToPages"], 0) << name;
    EXPECT_EQ(s["ScaleToPagesX"], 1) << name;
    EXPECT_EQ(s["ScaleToPagesY"], 0) << name;
    EXPECT_FALSE(s.contains("DisplayName")) << name;  // read-only: not copied
    EXPECT_FALSE(s.contains("Broken")) << name;       // refused: skipped silently
  }
  // Then the document is closed and the suite shut down.
  EXPECT_EQ(run.event("close")["ownership"], true);
  EXPECT_EQ(run.count("terminate"), 1);
}

TEST(CalcExportScript, PaperAndOrientationRules) {
  struct Case {
    const char* settings;
    int default_w, default_h;  // the Letter portrait sheet
    int wide_w, wide_h;        // the Letter landscape sheet
    bool default_landscape, wide_landscape;
  } cases[] = {
      // Paper alone keeps each sheet's orientation.
      {R"({"pageSize":"A4","orientation":"source","scale":"source"})", 21000, 29700, 29700, 21000, false, true},
      // Orientation alone keeps the paper and only turns it.
      {R"({"pageSize":"source","orientation":"portrait","scale":"source"})", 21590, 27940, 21590, 27940, false, false},
      {R"({"pageSize":"source","orientation":"landscape","scale":"source"})", 27940, 21590, 27940, 21590, true, true},
      // Any paper word other than A4 means Letter.
      {R"({"pageSize":"Letter","orientation":"portrait","scale":"sheet"})", 21590, 27940, 21590, 27940, false, false},
  };
  for (const Case& c : cases) {
    ScriptRun run = run_script(workbook(), worker_args(c.settings));
    ASSERT_EQ(run.exit_code, 0) << c.settings;
    const Json styles = run.event("store")["styles"];
    EXPECT_EQ(styles["ZarurOZI_0_"]["Width"], c.default_w) << c.settings;
    EXPECT_EQ(styles["ZarurOZI_0_"]["Height"], c.default_h) << c.settings;
    EXPECT_EQ(styles["ZarurOZI_0_"]["IsLandscape"], c.default_landscape) << c.settings;
    EXPECT_EQ(styles["ZarurOZI_3"]["Width"], c.wide_w) << c.settings;
    EXPECT_EQ(styles["ZarurOZI_3"]["Height"], c.wide_h) << c.settings;
    EXPECT_EQ(styles["ZarurOZI_3"]["IsLandscape"], c.wide_landscape) << c.settings;
    const bool scaled = std::string(c.settings).find("\"sheet\"") != std::string::npos;
    EXPECT_EQ(styles["ZarurOZI_1"]["PageScale"], scaled ? 100 : 80) << c.settings;
    if (scaled) {
      EXPECT_EQ(styles["ZarurOZI_1"]["ScaleToPagesY"], 1);
    }
  }
}

TEST(CalcExportScript, FailuresEndWithExitCodeTwo) {
  Json not_loaded = workbook();
  not_loaded["load"] = "none";
  Json not_a_sheet = workbook();
  not_a_sheet["load"] = "text";
  Json store_fails = workbook();
  store_fails["store_fails"] = true;
  const std::string settings = R"({"pageSize":"A4","orientation":"source","scale":"source"})";
  struct Case {
    const char* what;
    Json scenario;
    std::vector<std::string> args;
    bool closes;  // a loaded document is closed
  } cases[] = {
      {"nothing loaded", not_loaded, worker_args(settings), false},
      {"not a spreadsheet", not_a_sheet, worker_args(settings), true},
      {"export fails", store_fails, worker_args(settings), true},
      {"settings not JSON", workbook(), worker_args("{pageSize"), false},
  };
  for (const Case& c : cases) {
    ScriptRun run = run_script(c.scenario, c.args);
    EXPECT_EQ(run.exit_code, 2) << c.what;
    EXPECT_EQ(run.count("close"), c.closes ? 1 : 0) << c.what;
    if (run.count("load")) {
      EXPECT_EQ(run.count("terminate"), 1) << c.what;  // the suite is shut down
    }
  }
  ScriptRun three_args = run_script(workbook(), {"zarvo_calc_0123", "/work/input.xlsx", "/work/input.pdf"});
  EXPECT_EQ(three_args.exit_code, 2);
  EXPECT_EQ(three_args.count("resolve"), 0);
}

}  // namespace
}  // namespace zarvo
