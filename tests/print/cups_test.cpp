// Printing through a real, private CUPS scheduler (cups_peer.sh): the printer list with status,
// media with their paper numbers, the sheet measured from the queue, whole jobs checked in the PDF
// the queue's backend wrote (pages, page size, colours, options), a cancel that leaves nothing
// queued, and the properties dialog's settings reaching later jobs.
#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "src/native_print/cups_print_system.h"
#include "src/native_print/print_error.h"
#include "src/native_print/print_system.h"
#include "src/native_print/printer_properties.h"
#include "tests/print/print_test_support.h"

// POSIX leaves this declaration to the program. run() hands it to its children, so the CUPS_SERVER
// value set in CupsPeer::SetUp reaches them.
extern char** environ;

using namespace zarvo;
using namespace zarvo::print_test;
namespace fs = std::filesystem;

namespace {

fs::path g_root;

// A code of -1 stands for a program that could not be started or that a signal ended; text holds
// standard output and standard error mixed.
struct Output {
  int code = -1;
  std::string text;
};

// Runs a program with the scheduler's address in its environment; its output and exit code.
Output run(const std::vector<std::string>& argv) {
  // The output is read to its end before waitpid: a child that writes more than the pipe holds
  // would block for ever if the parent waited first.
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec and the duplicates on 1 and 2 are not, so the child keeps
  // just those two. The parent closes its own write end after the spawn; while that copy stayed
  // open, read would not report the end of the output.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  Output o;
  if (rc != 0) {
    ::close(out[0]);
    return o;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) o.text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// Runs one scheduler for the whole test program. The order in SetUp matters: the script prepares
// the folder, the forked child becomes cupsd, the parent waits for the socket, CUPS_SERVER is
// pointed at it, and the script runs again for the queues. A fatal failure before the fork leaves
// pid_ at -1, and TearDown then has no process to stop.
class CupsPeer : public ::testing::Environment {
 public:
  void SetUp() override {
    char templ[] = "/tmp/zarvo-cups-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    g_root = templ;
    // mkdtemp makes the folder 0700. This widens it to 0755, so that processes of another user can
    // enter it.
    fs::permissions(g_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const std::string script = std::string(ZARVO_PRINT_TEST_SRC) + "/cups_peer.sh";
    ASSERT_EQ(run({"sh", script, "prepare", g_root}).code, 0);
    const std::string conf = (g_root / "cupsd.conf").string();
    const std::string files = (g_root / "cups-files.conf").string();
    const std::string log = (g_root / "cupsd.out").string();
    // Taken before the fork for the child to compare with. The death signal covers a parent that
    // dies after prctl; if it died earlier, the child already has another parent, and getppid
    // shows it.
    const pid_t parent = getpid();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // The scheduler ends with the test program, however the test program ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      // With -f cupsd stays in the foreground, so pid_ remains the scheduler's own process. If it
      // cannot be started, _exit leaves without running the test program's exit handlers, and the
      // parent finds out when no socket appears within 10 seconds.
      execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !fs::exists(g_root / "cups.sock"); ++i) usleep(50000);
    ASSERT_TRUE(fs::exists(g_root / "cups.sock")) << "cupsd did not start";
    setenv("CUPS_SERVER", (g_root / "cups.sock").c_str(), 1);
    Output queues = run({"sh", script, "queues", g_root});
    ASSERT_EQ(queues.code, 0) << queues.text;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      // With WNOHANG, waitpid gives 0 while the child still runs, so this allows about 5 seconds
      // for an orderly end. If the loop has collected the child, the next waitpid gives -1, and
      // SIGKILL is not sent to a process id that may have been reused.
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50000);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    std::error_code ec;
    fs::remove_all(g_root, ec);
  }

 private:
  pid_t pid_ = -1;
};

// The initialiser runs before main, so the environment is registered by the time the tests start.
// The comma expression drops the returned pointer; gtest owns and deletes the object.
const bool kPeer = (::testing::AddGlobalTestEnvironment(new CupsPeer), true);

fs::path out_dir() { return g_root / "out"; }

// The job's document, once the queue's backend has written it.
fs::path job_file(int job_id, const char* ext = "pdf") {
  fs::path p = out_dir() / ("job-" + std::to_string(job_id) + "." + ext);
  // The wait is for the PDF whatever ext asks for, on the rule that the options file is there once
  // the PDF is. After 10 seconds the path is returned all the same, and the caller's checks then
  // fail on a missing file.
  for (int i = 0; i < 200 && !fs::exists(out_dir() / ("job-" + std::to_string(job_id) + ".pdf")); ++i) usleep(50000);
  return p;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PdfInfo {
  int pages = 0;
  double width = 0, height = 0;
};

// Takes the numbers from pdfinfo's printed text, with sizes in points of 1/72 inch. What is not
// matched stays 0, so a missing or broken PDF shows up as 0 pages.
PdfInfo pdf_info(const fs::path& pdf) {
  Output o = run({"pdfinfo", pdf.string()});
  PdfInfo info;
  std::smatch m;
  if (std::regex_search(o.text, m, std::regex(R"(Pages:\s+(\d+))"))) info.pages = std::stoi(m[1]);
  if (std::regex_search(o.text, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
    info.width = std::stod(m[1]);
    info.height = std::stod(m[2]);
  }
  return info;
}

struct Rgb {
  int r, g, b;
};

// Pixels of one page at 20 dots per inch, sampled at fractions of the page's width and height.
std::vector<Rgb> sample(const fs::path& pdf, int page, const std::vector<std::pair<double, double>>& at) {
  const fs::path prefix = g_root / "sample";
  Output o = run({"pdftoppm", "-r", "20", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile",
                  pdf.string(), prefix.string()});
  EXPECT_EQ(o.code, 0) << o.text;
  std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // A single whitespace byte ends the PPM header. Skipping whitespace in general could also
  // swallow pixel bytes that happen to have such a value.
  in.get();
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  std::vector<Rgb> out;
  for (auto [fx, fy] : at) {
    // Row times width plus column, three bytes a pixel. In an image of 100 by 200 the point {0.5,
    // 0.25} is column 50 of row 50: pixel 5050, byte 15150. Fractions must stay below 1, since 1.0
    // gives a row or column past the end.
    const std::size_t i = (static_cast<std::size_t>(fy * h) * w + static_cast<std::size_t>(fx * w)) * 3;
    out.push_back({px[i], px[i + 1], px[i + 2]});
  }
  return out;
}

bool is_red(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool is_green(Rgb c) { return c.g > 200 && c.r < 60 && c.b < 60; }
bool is_blue(Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; }

Json cups_settings(std::vector<int> pages, const std::string& printer = "zarvo-pdf") {
  Json s = settings_json(std::move(pages), printer);
  s["resolutionDpi"] = 150;
  return s;
}

// Tests drive the program by command name. document() comes first: it opens the preview from
// "main" and uploads the PDF under the job string that call returned. print() then sends it from
// "print-preview" and gives the job id, or 0 on failure. An ASSERT inside a helper ends that
// helper, not the test that called it.
struct CupsTest : ::testing::Test {
  Commands c;
  void SetUp() override {
    set_print_system(nullptr);  // the real one, on the private scheduler
    data = fs::temp_directory_path() / ("zarvo-cups-data-" + std::to_string(::getpid()));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  void TearDown() override {
    // The dialog is set for the whole process, so a scripted one would otherwise stay in place for
    // the next test.
    set_properties_dialog(nullptr);
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  void document(const Bytes& pdf) {
    CommandResult r = c.call("open_print_preview", "main", {{"name", "Test job"}, {"theme", "light"}});
    ASSERT_FALSE(r.is_error()) << r.error;
    ASSERT_TRUE(c.upload("main", pdf, {{"x-zarvo-print-job", Commands::json(r).get<std::string>()}}).json.get<bool>());
  }
  int print(const Json& settings) {
    CommandResult r = c.call("native_print_pdf", "print-preview", {{"settings", settings}});
    EXPECT_FALSE(r.is_error()) << r.error;
    return r.is_error() ? 0 : Commands::json(r).get<int>();
  }
  Json call(const std::string& name, Json args = Json::object()) {
    return Commands::json(c.call(name, "print-preview", std::move(args)));
  }
  fs::path data;
};

}  // namespace

TEST_F(CupsTest, PrintersWithDefaultAndStatus) {
  EXPECT_EQ(c.call("native_printers", "print-preview").json_dump(),
            R"([{"name":"Zarvo-Mono","isDefault":false,"status":"ready"},)"
            R"({"name":"zarvo-pdf","isDefault":true,"status":"ready"},)"
            R"({"name":"zarvo-stopped","isDefault":false,"status":"offline"}])");
}

TEST_F(CupsTest, MediaTraysColourAndDuplexAsTheQueuesDeclare) {
  const std::string text = c.call("native_printer_capabilities", "print-preview", {{"printer", "zarvo-pdf"}}).json_dump();
  Json color = Json::parse(text);
  // Comparing text also fixes the key order and the 210.0 form of whole numbers. A4 and Letter
  // have numbers of their own; the other two equal 256 plus the place in the list, so Legal at
  // index 2 is 258 and A3 at index 3 is 259. The two trays below count from 256 in the same way.
  EXPECT_EQ(text.substr(0, text.find(R"(,"trays")")),
            R"({"papers":)"
            R"([{"id":9,"name":"A4","widthMm":210.0,"heightMm":297.0},)"
            R"({"id":1,"name":"Letter","widthMm":215.9,"heightMm":279.4},)"
            R"({"id":258,"name":"Legal","widthMm":215.9,"heightMm":355.6},)"
            R"({"id":259,"name":"A3","widthMm":297.0,"heightMm":420.0}])");
  ASSERT_EQ(color["trays"].size(), 2u);
  EXPECT_EQ(color["trays"][0]["id"], 256);
  EXPECT_EQ(color["trays"][1]["id"], 257);
  EXPECT_FALSE(color["trays"][0]["name"].get<std::string>().empty());
  EXPECT_EQ(color["color"], true);
  EXPECT_EQ(color["duplex"], true);
  EXPECT_EQ(color["defaultPaper"], 9);
  EXPECT_EQ(color["defaultLandscape"], false);
  EXPECT_EQ(color["defaultColor"], true);
  EXPECT_EQ(color["defaultDuplex"], 1);

  Json mono = call("native_printer_capabilities", {{"printer", "Zarvo-Mono"}});
  EXPECT_EQ(mono["papers"].size(), 2u);
  EXPECT_EQ(mono["papers"][0]["id"], 9);
  EXPECT_EQ(mono["papers"][1]["id"], 1);
  EXPECT_EQ(mono["trays"], Json::array());
  EXPECT_EQ(mono["color"], false);
  EXPECT_EQ(mono["duplex"], false);
  EXPECT_EQ(mono["defaultPaper"], 1);  // Letter, as the queue says
  EXPECT_EQ(mono["defaultColor"], false);

  CommandResult gone = c.call("native_printer_capabilities", "print-preview", {{"printer", "no-such-queue"}});
  EXPECT_EQ(gone.error.rfind("Unable to open printer: ", 0), 0u) << gone.error;
  EXPECT_NE(gone.error.find(" (os error "), std::string::npos) << gone.error;
}

TEST_F(CupsTest, SheetMeasuredForPaperAndOrientation) {
  Json a4 = call("native_print_layout", {{"settings", cups_settings({1})}});
  // The sheet is measured in whole device pixels, hence the tolerance: 210 mm at 600 dpi is 4960.6
  // pixels, and 4960 of them make 209.97 mm. The margin of 12 / 72 * 25.4 = 4.2333 mm is exactly
  // 100 pixels, so it can be held more tightly.
  EXPECT_NEAR(a4["widthMm"].get<double>(), 210, 0.05);
  EXPECT_NEAR(a4["heightMm"].get<double>(), 297, 0.05);
  EXPECT_NEAR(a4["leftMm"].get<double>(), 4.2333, 0.001);  // 12 pt margins at 600 dpi
  EXPECT_NEAR(a4["printableWidthMm"].get<double>(), 201.54, 0.05);
  Json landscape_letter = cups_settings({1});
  landscape_letter["paper"] = 1;
  landscape_letter["landscape"] = true;
  Json l = call("native_print_layout", {{"settings", landscape_letter}});
  EXPECT_NEAR(l["widthMm"].get<double>(), 279.4, 0.05);
  EXPECT_NEAR(l["heightMm"].get<double>(), 215.9, 0.05);
  // A paper id the queue does not know is put back to its default, as a driver would.
  Json unknown = cups_settings({1});
  unknown["paper"] = 300;
  EXPECT_NEAR(call("native_print_layout", {{"settings", unknown}})["heightMm"].get<double>(), 297, 0.05);
}

TEST_F(CupsTest, ThreePagesTwoCopiesCollated) {
  document(make_colored_pdf(3));
  Json settings = cups_settings({1, 2, 3});
  settings["copies"] = 2;
  const int job = print(settings);
  ASSERT_GT(job, 0);
  const fs::path pdf = job_file(job);
  PdfInfo info = pdf_info(pdf);
  EXPECT_EQ(info.pages, 6);
  // A4 in points: 210 / 25.4 * 72 = 595.28 and 297 / 25.4 * 72 = 841.89.
  EXPECT_NEAR(info.width, 595.28, 0.5);
  EXPECT_NEAR(info.height, 841.89, 0.5);
  // Copy after copy of the whole document: red, green, blue, red, green, blue.
  const std::vector<bool (*)(Rgb)> expected = {is_red, is_green, is_blue, is_red, is_green, is_blue};
  for (int page = 1; page <= 6; ++page)
    EXPECT_TRUE(expected[page - 1](sample(pdf, page, {{0.5, 0.5}})[0])) << "page " << page;
  const std::string options = read_text(job_file(job, "options"));
  EXPECT_NE(options.find("media=iso_a4_210x297mm"), std::string::npos) << options;
  EXPECT_NE(options.find("print-color-mode=color"), std::string::npos) << options;
  // Progress after every sheet.
  auto progress = c.app.progress();
  ASSERT_EQ(progress.size(), 6u);
  EXPECT_EQ(progress.back().dump(), R"({"completed":6,"total":6})");
}

TEST_F(CupsTest, GreyWhenColourIsOff) {
  document(make_colored_pdf(1));
  Json settings = cups_settings({1});
  settings["color"] = false;
  const int job = print(settings);
  const fs::path pdf = job_file(job);
  for (Rgb px : sample(pdf, 1, {{0.5, 0.5}, {0.2, 0.3}, {0.02, 0.02}})) {
    EXPECT_EQ(px.r, px.g);
    EXPECT_EQ(px.g, px.b);
  }
  // Red weighs 0.299 in the grey value, and 0.299 * 255 is about 76.
  EXPECT_NEAR(sample(pdf, 1, {{0.5, 0.5}})[0].r, 76, 3);  // red as grey
  EXPECT_NE(read_text(job_file(job, "options")).find("print-color-mode=monochrome"), std::string::npos);
}

TEST_F(CupsTest, TwoPagesOnOneSheet) {
  document(make_colored_pdf(2));
  Json settings = cups_settings({1, 2});
  settings["layoutMode"] = "multiple";
  settings["copiesPerSheet"] = 2;
  const fs::path pdf = job_file(print(settings));
  EXPECT_EQ(pdf_info(pdf).pages, 1);
  // Portrait paper stacks them: the first page above the second.
  auto px = sample(pdf, 1, {{0.5, 0.25}, {0.5, 0.75}, {0.5, 0.5}});
  EXPECT_TRUE(is_red(px[0]));
  EXPECT_TRUE(is_green(px[1]));
  // The gutter is 4 mm, about 3 pixels at 20 dots per inch, so the middle row falls inside it.
  EXPECT_EQ(px[2].r + px[2].g + px[2].b, 3 * 255);  // the gutter stays white
}

TEST_F(CupsTest, PaperTrayDuplexAndOrientationReachTheQueue) {
  document(make_colored_pdf(1));
  Json settings = cups_settings({1});
  settings["paper"] = 1;
  settings["landscape"] = true;
  settings["tray"] = 257;
  settings["duplex"] = 2;
  const int job = print(settings);
  PdfInfo info = pdf_info(job_file(job));
  EXPECT_EQ(info.pages, 2);  // one side and the blank back of the two-sided sheet
  // Letter on its side: 11 * 72 = 792 and 8.5 * 72 = 612 points.
  EXPECT_NEAR(info.width, 792, 0.5);
  EXPECT_NEAR(info.height, 612, 0.5);
  const std::string options = read_text(job_file(job, "options"));
  for (const char* o : {"media=na_letter_8.5x11in", "media-source=manual", "sides=two-sided-long-edge"})
    EXPECT_NE(options.find(o), std::string::npos) << o << " in " << options;
}

TEST_F(CupsTest, CancelDuringAJobLeavesNothingQueued) {
  document(make_colored_pdf(3));
  PrintState& state = *c.states.print_state;
  // The request is made from inside the first progress event, with one sheet done and two to go.
  // That a single event is recorded shows that the job stopped there.
  c.app.on_emit = [&](const test_support::RecordingApp::Emitted& e) {
    if (e.event == "native-print-progress") state.cancel_requested = true;
  };
  // Earlier tests can have left files in the same folder, so what is there now is noted and left
  // out of the check at the end.
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(out_dir())) before.insert(entry.path().filename().string());
  CommandResult r = c.call("native_print_pdf", "print-preview", {{"settings", cups_settings({1, 2, 3})}});
  EXPECT_EQ(r.error, "PRINT_CANCELLED");
  EXPECT_EQ(c.app.progress().size(), 1u);
  Output queued = run({"lpstat", "-o"});
  EXPECT_EQ(queued.code, 0);
  EXPECT_EQ(queued.text, "");
  // Not held, not completed: the job is gone from every list.
  cups_job_t* jobs = nullptr;
  // This list can hold finished jobs of earlier tests too, so the states are checked and not the
  // count.
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < n; ++i) EXPECT_NE(jobs[i].state, IPP_JSTATE_PENDING);
  for (int i = 0; i < n; ++i) EXPECT_NE(jobs[i].state, IPP_JSTATE_HELD);
  cupsFreeJobs(n, jobs);
  // The next job prints in full. The queue writes its jobs in turn, so once the next one is
  // written, anything of the cancelled one would have been written before it: nothing was.
  c.app.on_emit = nullptr;
  // The test does not clear cancel_requested itself, so three full pages also show that the
  // earlier request does not carry over.
  const int next = print(cups_settings({1, 2, 3}));
  EXPECT_EQ(pdf_info(job_file(next)).pages, 3);
  // The dot ends the number: "job-7." does not match "job-70.pdf".
  const std::string next_files = "job-" + std::to_string(next) + ".";
  for (const auto& entry : fs::directory_iterator(out_dir())) {
    const std::string name = entry.path().filename().string();
    if (!before.count(name)) {
      EXPECT_TRUE(name.starts_with(next_files)) << name << " is left of the cancelled job";
    }
  }
}

TEST_F(CupsTest, AcceptedPropertiesReachLaterJobs) {
  // Plays the user: show() hands out the prepared answers in order and notes the settings it was
  // opened with. There must be an answer for each call, since front() on an empty vector is
  // undefined.
  struct ScriptedDialog : PropertiesDialog {
    std::vector<std::optional<AcceptedProperties>> answers;
    std::vector<DriverSettings> started_with;
    std::optional<AcceptedProperties> show(AppHandle&, const std::string& owner, const std::string& printer,
                                           const PrinterDescription&, const DriverSettings& start) override {
      EXPECT_EQ(owner, "print-preview");
      started_with.push_back(start);
      auto a = answers.front();
      answers.erase(answers.begin());
      if (a) a->printer = printer;
      return a;
    }
  };
  auto dialog = std::make_shared<ScriptedDialog>();
  set_properties_dialog(dialog);
  document(make_colored_pdf(1));
  // These differ from the queue's defaults of paper 9, portrait, colour and duplex 1, so the
  // choices can be recognised in the answer. Here color 1 is reported as defaultColor false and
  // orientation 2 as landscape.
  DriverSettings chosen;
  chosen.fields = 0x8113 | 0x800 | 0x1000 | 0x200;
  chosen.paper_size = 1;
  chosen.orientation = 2;
  chosen.color = 1;
  chosen.duplex = 3;
  chosen.default_source = 257;
  // The print quality has to reach the job, while the copies entry is there to show that it does
  // not.
  chosen.options = {{"print-quality", "5"}, {"copies", "9"}};
  dialog->answers = {std::nullopt, AcceptedProperties{"", chosen}};

  // Cancelled: nothing kept; the answer equals the plain capabilities.
  Json plain = call("native_printer_capabilities", {{"printer", "zarvo-pdf"}});
  EXPECT_EQ(call("native_printer_properties", {{"settings", cups_settings({1})}}), plain);
  EXPECT_EQ(dialog->started_with[0].paper_size, 9);  // opened on what a job would use now
  // Accepted: the defaults report the dialog's choices.
  Json after = call("native_printer_properties", {{"settings", cups_settings({1})}});
  EXPECT_EQ(after["defaultPaper"], 1);
  EXPECT_EQ(after["defaultLandscape"], true);
  EXPECT_EQ(after["defaultColor"], false);
  EXPECT_EQ(after["defaultDuplex"], 3);
  EXPECT_EQ(after["defaultTray"], 257);
  // A fresh query gives the same answer, so the choice is remembered and is not just part of the
  // dialog's reply.
  EXPECT_EQ(call("native_printer_capabilities", {{"printer", "zarvo-pdf"}}), after);

  // A job: the dialog's other options come along; paper, orientation, colour and the job's own
  // copies are set again from the print window's settings.
  const int job = print(cups_settings({1}));
  const std::string options = read_text(job_file(job, "options"));
  EXPECT_NE(options.find("print-quality=5"), std::string::npos) << options;
  EXPECT_NE(options.find("media=iso_a4_210x297mm"), std::string::npos) << options;
  EXPECT_NE(options.find("print-color-mode=color"), std::string::npos) << options;
  EXPECT_EQ(options.find("copies=9"), std::string::npos) << options;
  EXPECT_NE(options.find("media-source=manual"), std::string::npos) << options;  // kept: the job names no tray
}

TEST(CupsErrors, TheSchedulersMessageGoesWithItsOwnCode) {
  struct Case {
    int status;
    const char* text;
    const char* message;
  } cases[] = {
      // The scheduler answered: its own message.
      {0x0406, "The printer or class does not exist.", "The printer or class does not exist."},
      // Never reached: libcups left a system error text beside its own status code.
      {0x0502, "Bad file descriptor", "server-error-service-unavailable"},
      {0x0502, "Connection refused", "server-error-service-unavailable"},
      {0x0500, "", "server-error-internal-error"},
      {0x0500, nullptr, "server-error-internal-error"},
  };
  for (const Case& c : cases) {
    SystemError e = cups_error_of(c.status, c.text);
    EXPECT_EQ(e.message, c.message) << c.status;
    EXPECT_EQ(e.code, c.status);
  }
  // The number in brackets is the status in decimal: 0x0502 = 5 * 256 + 2 = 1282.
  EXPECT_EQ(with_system_error("Unable to start print job", cups_error_of(0x0502, "Bad file descriptor")),
            "Unable to start print job: server-error-service-unavailable (os error 1282)");
}

TEST_F(CupsTest, WithoutASchedulerNoPrinterIsListedAndErrorsCarryTheSchedulersCode) {
  CommandResult listed, opened;
  // CupsPeer::SetUp has set the variable, so getenv does not give null, from which a std::string
  // must not be built.
  const std::string saved = getenv("CUPS_SERVER");
  // Changed before the thread starts and restored after the join, so the environment is not
  // altered while the thread reads it.
  setenv("CUPS_SERVER", (g_root / "no-such.sock").c_str(), 1);
  // libcups reads the server per thread on first use: ask from a fresh thread.
  std::thread([&] {
    listed = c.call("native_printers", "print-preview");
    opened = c.call("native_printer_capabilities", "print-preview", {{"printer", "zarvo-pdf"}});
  }).join();
  setenv("CUPS_SERVER", saved.c_str(), 1);
  // Listing treats an absent scheduler as having no printers, while opening one is an error, here
  // with status 0x0406 = 4 * 256 + 6 = 1030.
  EXPECT_EQ(listed.error, "");
  EXPECT_EQ(listed.json_dump(), "[]");
  // libcups's own message with its own code.
  EXPECT_EQ(opened.error, "Unable to open printer: The printer or class does not exist. (os error 1030)");
}
