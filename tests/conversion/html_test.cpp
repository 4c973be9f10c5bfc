// HTML to PDF without a display: the settings record, the checks before any work, the answer
// channels and their waits, and the order of the conversion against a scripted hidden view. The
// real WebKit renderer is tested under Xvfb in tests/gui/test_html_convert.py.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/app_config.h"
#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/html/hidden_renderer.h"
#include "src/conversion/html/html_settings.h"
#include "src/conversion/html/html_to_pdf.h"
#include "src/conversion/jobs/conversion_jobs.h"
#include "src/platform/hidden_view.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ScriptedView writes these bytes as its print result and the command test compares the answer
// with them, so the conversion must hand them through unchanged.
const Bytes kPdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', '%', '%', 'E', 'O', 'F', '\n'};

// How the scripted view behaves; shared by every view it makes.
struct ViewScript {
  bool load_document = true;                  // a finished load follows the navigation
  bool drop_prepare = false;                  // the prepare completion is dropped without an answer
  std::optional<std::string> prepare_error;
  std::optional<std::string> script_error;    // every script fails with this text
  // Needs at least one entry, because run_script indexes with size() - 1. Text answers carry their
  // JSON quotes, as the conversion receives a script's result in JSON form.
  std::vector<std::string> readiness = {"\"ready\""};  // answers of the expression; the last repeats
  // Junk reports success like Pdf but writes a file without a PDF header. Nothing reports no error
  // and no success, Error gives a text, and Silent leaves the caller waiting.
  enum class Print { Pdf, Junk, Nothing, Error, Silent } print = Print::Pdf;
};

// What the views saw.
struct ViewLog {
  // Guards the fields below while a job runs on another thread, as in the cancel test. Tests that
  // run the conversion on their own thread read the fields after it has returned.
  std::mutex mu;
  std::vector<HiddenViewSpec> specs;
  std::vector<std::string> prepared_urls;
  std::vector<std::string> scripts;
  std::vector<std::pair<fs::path, PdfPrintSetup>> prints;
  // Raised by a view's constructor and lowered by its destructor, so 0 after a conversion shows
  // that its view was destroyed.
  int alive = 0;
  // Counts runs of the readiness expression alone, not of other scripts, and also picks the next
  // entry of readiness.
  int expression_runs = 0;
};

// Answers on the calling thread, inside the call itself, so the order of events is fixed. Script
// and log are held by shared pointers and the log can therefore be read after the view is gone.
class ScriptedView : public HiddenView {
 public:
  ScriptedView(HiddenViewSpec spec, std::shared_ptr<ViewScript> script, std::shared_ptr<ViewLog> log)
      : spec_(std::move(spec)), script_(std::move(script)), log_(std::move(log)) {
    std::lock_guard<std::mutex> lk(log_->mu);
    ++log_->alive;
  }
  ~ScriptedView() override {
    std::lock_guard<std::mutex> lk(log_->mu);
    --log_->alive;
  }

  // Plays a navigation in order: the prepare answer, the permission question to the spec, the
  // started load and then the finished one. A refused address ends it silently, without a load
  // event.
  void prepare_and_load(const std::string& url, ViewCompletion done) override {
    {
      std::lock_guard<std::mutex> lk(log_->mu);
      log_->prepared_urls.push_back(url);
    }
    // Returning here destroys done uncalled. The "prepare dropped" case expects this to be
    // reported as a closed renderer, not as a wait that ran out.
    if (script_->drop_prepare) return;
    if (script_->prepare_error) return done(script_->prepare_error);
    done(std::nullopt);
    if (!spec_.allow_navigation(url)) return;
    spec_.on_load(false, url);
    // Without this second event the started load alone must not count as loaded; the "never loads"
    // case relies on it and expects a time-out.
    if (script_->load_document) spec_.on_load(true, url);
  }

  void run_script(const std::string& script, ScriptCompletion done) override {
    // Scripts other than the readiness expression, such as the one that sets the page rule, get
    // this plain answer.
    std::string answer = "true";
    {
      // The lock ends with this block, before done is called, so a callback that leads back into
      // the view does not meet a mutex its own thread already holds.
      std::lock_guard<std::mutex> lk(log_->mu);
      log_->scripts.push_back(script);
      if (script == kHtmlReadinessExpression) {
        // With two entries, runs 0, 1 and 2 read entries 0, 1 and 1: the index stops at the last
        // one, so polling may go on for as long as the conversion likes.
        std::size_t i = static_cast<std::size_t>(log_->expression_runs++);
        answer = script_->readiness[std::min(i, script_->readiness.size() - 1)];
      }
    }
    if (script_->script_error) return done(false, *script_->script_error);
    done(true, answer);
  }

  void print_to_pdf(const fs::path& file, const PdfPrintSetup& setup, PrintCompletion done) override {
    {
      std::lock_guard<std::mutex> lk(log_->mu);
      log_->prints.emplace_back(file, setup);
    }
    switch (script_->print) {
      case ViewScript::Print::Pdf: test::write_text(file, std::string(kPdf.begin(), kPdf.end())); return done(std::nullopt, true);
      case ViewScript::Print::Junk: test::write_text(file, "<html>not a pdf"); return done(std::nullopt, true);
      case ViewScript::Print::Nothing: return done(std::nullopt, false);
      case ViewScript::Print::Error: return done(std::string("The printer broke."), false);
      // Storing the completion keeps whatever it captured alive. Were it destroyed instead, the
      // answer channel could close and the case would end as a closed renderer rather than as a
      // time-out.
      case ViewScript::Print::Silent: held_ = std::move(done); return;  // kept, never called
    }
  }

 private:
  HiddenViewSpec spec_;
  PrintCompletion held_;
  std::shared_ptr<ViewScript> script_;
  std::shared_ptr<ViewLog> log_;
};

// Tests change script before a conversion and read log after it; open hands the same two objects
// to the views it makes, so changes made after set_hidden_views still take effect.
class ScriptedViews : public HiddenViews {
 public:
  std::shared_ptr<ViewScript> script = std::make_shared<ViewScript>();
  std::shared_ptr<ViewLog> log = std::make_shared<ViewLog>();
  std::optional<std::string> refuse;  // open fails with this text

  std::unique_ptr<HiddenView> open(const HiddenViewSpec& spec, std::string& error) override {
    // A refused open returns before the spec is logged, so specs lists only the views that were
    // really made.
    if (refuse) {
      error = *refuse;
      return nullptr;
    }
    {
      std::lock_guard<std::mutex> lk(log->mu);
      log->specs.push_back(spec);
    }
    // Comes while open is still running, before the caller holds a view. If it were taken for the
    // document's load, the "never loads" case could not end in a time-out.
    spec.on_load(true, "about:blank");  // the first blank page signals nothing
    return std::make_unique<ScriptedView>(spec, script, log);
  }
};

// The margin comes first here because tests vary it most, while HtmlSettings has landscape before
// it; the values are therefore reordered for the initialiser.
HtmlSettings a4(double margin = 10, bool landscape = false, bool background = true) {
  return HtmlSettings{"A4", landscape, margin, background};
}

// Keys are in the camel-case form that read_html_settings looks for, so settings built in C++ can
// travel through the command's JSON arguments.
Json settings_json(const HtmlSettings& s) {
  return {{"pageSize", s.page_size}, {"landscape", s.landscape}, {"marginMm", s.margin_mm}, {"background", s.background}};
}

Bytes html_bytes(const std::string& text = "<p>Hello</p>") { return Bytes(text.begin(), text.end()); }

// Offers two ways in: convert calls the conversion directly with the short limits, while command
// goes through the harness and so covers argument reading and the command's own limits. Tests that
// expect a wait to run out use convert.
class HtmlConversion : public ::testing::Test {
 protected:
  // The data folder is moved under the test's temporary folder, so the renderer profile lands
  // there and its path can be checked.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (data / "data").c_str(), 1);
    views = std::make_shared<ScriptedViews>();
    set_hidden_views(views);
  }
  // Takes the scripted views out of their process-wide place, so they do not serve a test that
  // follows.
  void TearDown() override { set_hidden_views(nullptr); }

  // Short limits, so that a wait that runs out ends the test quickly.
  static constexpr HtmlLimits kShort{300ms, 300ms, 300ms, 300ms, 300ms};

  Outcome<Bytes> convert(const std::string& job_id, const HtmlSettings& settings = a4(),
                         const std::optional<std::string>& source = std::nullopt, Bytes bytes = html_bytes(),
                         CancelFlag cancel = test::new_flag()) {
    // A call without a cancel argument gets a flag of its own, since default arguments are
    // evaluated anew at each call; one test's cancel cannot reach another's conversion.
    return convert_html_to_pdf(app, job_id, bytes, source, settings, cancel, kShort);
  }

  CommandResult command(Json args) { return harness.call(convert_html_pdf, "convert_html_pdf", std::move(args)); }

  Json args(const std::string& job_id, const HtmlSettings& settings = a4(), Json bytes = Json::array({60, 112, 62}),
            Json source = nullptr) {
    return {{"jobId", job_id}, {"bytes", std::move(bytes)}, {"sourcePath", std::move(source)}, {"settings", settings_json(settings)}};
  }

  // Nothing of the conversion remains: no work folder, no view, and the id can be registered again.
  void expect_cleaned_up(const std::string& job_id) {
    EXPECT_EQ(test::work_folders_left(kHtmlWorkPrefix), std::vector<std::string>{});
    EXPECT_EQ(views->log->alive, 0);
    // Registration refuses an id that is still in use, so success proves that the conversion gave
    // it up. The entry made here is removed again, or the next conversion with the same id would
    // be refused.
    Outcome<CancelFlag> again = register_conversion_job(*harness.states().html_jobs, job_id);
    EXPECT_TRUE(again.ok()) << job_id;
    remove_conversion_job(*harness.states().html_jobs, job_id);
  }

  test::TempDir data;
  test_support::RecordingApp app;
  test::CommandHarness harness;
  std::shared_ptr<ScriptedViews> views;
};

// Runs each row through the argument reader: objects may carry extra fields, arrays are read by
// position and need all four elements, and a refused value must give the exact message of its row.
TEST(HtmlSettingsRecord, ReadsObjectsAndArraysAndNamesWhatIsWrong) {
  struct Case {
    Json value;
    std::string error;  // empty: accepted
  } cases[] = {
      {{{"pageSize", "Letter"}, {"landscape", true}, {"marginMm", 7}, {"background", false}, {"extra", 1}}, ""},
      {Json::array({"A4", false, 12.5, true}), ""},
      {{{"landscape", true}, {"marginMm", 7}, {"background", false}}, "missing field `pageSize`"},
      {{{"pageSize", "A4"}, {"landscape", true}, {"background", false}}, "missing field `marginMm`"},
      {{{"pageSize", "A4"}, {"landscape", "yes"}, {"marginMm", 7}, {"background", false}},
       "invalid type: string \"yes\", expected a boolean"},
      {{{"pageSize", "A4"}, {"landscape", true}, {"marginMm", "7"}, {"background", false}},
       "invalid type: string \"7\", expected f64"},
      {{{"pageSize", 4}, {"landscape", true}, {"marginMm", 7}, {"background", false}},
       "invalid type: integer `4`, expected a string"},
      {Json::array({"A4", false, 12.5}), "invalid length 3, expected struct HtmlSettings with 4 elements"},
      {"A4", "invalid type: string \"A4\", expected struct HtmlSettings"},
  };
  for (const Case& c : cases) {
    CommandCall call;
    call.name = "convert_html_pdf";
    call.window = "main";
    // The value sits under "settings", and that is the key a refusal must name, even when the
    // fault lies in a field inside it.
    call.args = Json{{"settings", c.value}};
    Args args(call);
    if (c.error.empty()) {
      HtmlSettings s = read_html_settings(args, "settings");
      // Just two rows are accepted, one array and one object, so the kind of value tells which
      // expectations apply.
      if (c.value.is_array()) {
        EXPECT_EQ(s.page_size, "A4");
        EXPECT_FALSE(s.landscape);
        EXPECT_EQ(s.margin_mm, 12.5);
        EXPECT_TRUE(s.background);
      } else {
        EXPECT_EQ(s.page_size, "Letter");
        EXPECT_TRUE(s.landscape);
        EXPECT_EQ(s.margin_mm, 7.0);  // an integer reads as a number
        EXPECT_FALSE(s.background);
      }
      continue;
    }
    try {
      read_html_settings(args, "settings");
      // Records the failure without leaving the loop, so the remaining rows are still checked.
      ADD_FAILURE() << "accepted " << c.value.dump();
    } catch (const ArgError& e) {
      EXPECT_EQ(e.key, "settings");
      EXPECT_EQ(std::string(e.what()), c.error) << c.value.dump();
    }
  }
}

// Margins of 0 and 40 are accepted, -1 and 40.5 refused. The last row is wrong in both size and
// margin and expects the margin message, which fixes the order of the checks. NaN has its own row
// because it compares false with every bound.
TEST(HtmlSettingsRecord, PageSizeChecksTheMarginFirst) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string size;
    double margin;
    std::string error;
    std::pair<double, double> page;
  } cases[] = {
      {"A4", 40, "", {210, 297}},
      {"Letter", 0, "", {215.9, 279.4}},
      {"a4", 10, "Unsupported page size", {}},
      {"Legal", 10, "Unsupported page size", {}},
      {"A4", 40.5, "Invalid page margins", {}},
      {"A4", -1, "Invalid page margins", {}},
      {"A4", nan, "Invalid page margins", {}},
      {"A4", std::numeric_limits<double>::infinity(), "Invalid page margins", {}},
      {"a4", -1, "Invalid page margins", {}},
  };
  for (const Case& c : cases) {
    Outcome<std::pair<double, double>> page = html_page_size(HtmlSettings{c.size, false, c.margin, false});
    if (c.error.empty()) {
      ASSERT_TRUE(page.ok()) << c.size;
      EXPECT_EQ(page.value(), c.page);
    } else {
      ASSERT_FALSE(page.ok()) << c.size << " " << c.margin;
      EXPECT_EQ(page.message(), c.error);
    }
  }
}

// Landscape swaps the two lengths: A4 goes from 210mm 297mm to 297mm 210mm. Numbers must read back
// as the same double without an exponent, so 10 has no decimals, 1e-7 is written out in full and
// 0.1 + 0.2 keeps its 17 digits.
TEST(HtmlSettingsRecord, ThePageRuleTurnsForLandscapeAndWritesShortNumbers) {
  struct Case {
    HtmlSettings settings;
    std::string rule;
  } cases[] = {
      {{"A4", false, 10, true}, "@page {size:210mm 297mm!important;margin:10mm!important;}"},
      {{"A4", true, 10, true}, "@page {size:297mm 210mm!important;margin:10mm!important;}"},
      {{"Letter", true, 12.5, false}, "@page {size:279.4mm 215.9mm!important;margin:12.5mm!important;}"},
      {{"Letter", false, 0, false}, "@page {size:215.9mm 279.4mm!important;margin:0mm!important;}"},
      {{"A4", false, 1e-7, false}, "margin:0.0000001mm!important;"},
      {{"A4", false, 0.1 + 0.2, false}, "margin:0.30000000000000004mm!important;"},
  };
  for (const Case& c : cases) {
    std::string script = html_readiness_script(c.settings, html_page_size(c.settings).value());
    // Rows that begin with "@page" must appear as the whole style assignment, which shows that
    // nothing else is in the rule. The other rows give only a fragment and are searched for as
    // they stand.
    std::string expected = c.rule.rfind("@page", 0) == 0 ? "style.textContent='" + c.rule + "';" : c.rule;
    EXPECT_NE(script.find(expected), std::string::npos) << script;
  }
  // An edit that changes the length of the expression shows up here.
  EXPECT_EQ(std::string(kHtmlReadinessExpression).size(), 87u);
}

// Whether a thread of this process sleeps in the kernel, waiting (its state in /proc is "S").
bool thread_asleep(pid_t thread) {
  // A thread that has already ended has no such file; the text then stays empty and the answer is
  // false.
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The thread's name stands in parentheses and may itself hold spaces or ')', so the last ')' is
  // the one to find. In "12 (test) S 1" it is at 8 and the state at 8 + 2 = 10.
  const std::size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

// Both answers are queued before the first wait, so the two calls also show that one wait takes
// one answer, in the order sent.
TEST(RendererWait, AnswersArePassedOnUnchanged) {
  auto [tx, rx] = answer_channel();
  tx.send(RendererAnswer::success("\"ready\""));
  tx.send(RendererAnswer::failure("Script error: boom"));
  Outcome<std::string> first = await_renderer_result(rx, test::new_flag(), 5s);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), "\"ready\"");  // a string result keeps its JSON quotes
  Outcome<std::string> second = await_renderer_result(rx, test::new_flag(), 5s);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.message(), "Script error: boom");
}

// With an answer already queued and the flag already set, the result depends only on which is
// looked at first: the flag.
TEST(RendererWait, ACancelSetBeforeASliceWinsOverAWaitingAnswer) {
  auto [tx, rx] = answer_channel();
  tx.send(RendererAnswer::success());
  Outcome<std::string> r = await_renderer_result(rx, test::new_flag(true), 5s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "Conversion cancelled");
}

TEST(RendererWait, ACancelDuringTheWaitEndsIt) {
  auto [tx, rx] = answer_channel();
  CancelFlag cancel = test::new_flag();
  // Holds the kernel's thread id, which /proc uses as the folder name. It is atomic because one
  // thread writes it while the other reads it, and 0 means that the waiter has not started.
  std::atomic<pid_t> waiter_id{0};
  std::optional<Outcome<std::string>> r;
  std::thread waiter([&] {
    waiter_id = ::gettid();
    // The limit is far longer than the test should take, so it is the cancel that ends the wait.
    r = await_renderer_result(rx, cancel, 60s);
  });
  // The cancel comes once the waiting thread sleeps in its wait for an answer.
  EXPECT_TRUE(test::eventually([&] { return waiter_id != 0 && thread_asleep(waiter_id); }, 30s));
  cancel->store(true);
  // The result is written by the waiting thread, so it may be read only after the join.
  waiter.join();
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->message(), "Conversion cancelled");
}

TEST(RendererWait, ASenderDroppedWithoutAnAnswerClosesTheChannel) {
  // Both senders die when the lambda returns, and only the moved receiver survives. The long limit
  // shows that the closing itself ends the wait, with a message different from a time-out.
  AnswerReceiver rx = [] {
    auto [tx, receiver] = answer_channel();
    AnswerSender copy = tx;  // every copy must go before the channel closes
    return std::move(receiver);
  }();
  Outcome<std::string> r = await_renderer_result(rx, test::new_flag(), 60s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "HTML renderer closed unexpectedly.");

  // An answer sent before the sender went is still read.
  auto [tx2, rx2] = answer_channel();
  tx2.send(RendererAnswer::success("1"));
  { AnswerSender gone = std::move(tx2); }
  // By now the sender has been moved into a block and destroyed, so the channel is closed. The
  // queued answer must still come out before the closing is reported.
  EXPECT_EQ(await_renderer_result(rx2, test::new_flag(), 5s).value(), "1");
}

TEST(RendererWait, TimesOutOnlyAfterTheLimit) {
  // The sender stays in scope although nothing is sent through it; without it the channel would
  // close and the wait would end early with the other message.
  auto [tx, rx] = answer_channel();
  auto start = std::chrono::steady_clock::now();
  Outcome<std::string> r = await_renderer_result(rx, test::new_flag(), 250ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "HTML conversion timed out.");
  EXPECT_GT(std::chrono::steady_clock::now() - start, 250ms);
}

TEST(HiddenRendererHandlers, NavigationAndPageLoads) {
  // The address is compared as text, with its escapes. The same document with "#top" or "?x=1"
  // added is therefore refused, and "about:blank" passes only in exactly that form.
  const std::string doc = "file:///home/a/report%20%231.html";
  EXPECT_TRUE(allow_renderer_navigation(doc, doc));
  EXPECT_TRUE(allow_renderer_navigation(doc, "about:blank"));
  for (const char* other : {"file:///home/a/report%20%231.html#top", "file:///home/a/report%20%231.html?x=1",
                            "file:///home/a/other.html", "http://127.0.0.1/", "about:blank#x", ""})
    EXPECT_FALSE(allow_renderer_navigation(doc, other)) << other;

  auto [tx, rx] = answer_channel();
  on_renderer_page_load(tx, true, "about:blank");
  on_renderer_page_load(tx, false, doc);
  on_renderer_page_load(tx, true, "http://127.0.0.1/x.html");
  RendererAnswer answer;
  // None of the three calls above may send: a finished blank page, a started document and a
  // finished foreign address. A wait of 0ms looks into the channel without blocking.
  EXPECT_EQ(rx.receive(0ms, answer), AnswerReceiver::Status::Empty);
  on_renderer_page_load(tx, true, doc);
  on_renderer_page_load(tx, true, doc);  // every later finished load sends again
  EXPECT_EQ(rx.receive(0ms, answer), AnswerReceiver::Status::Answer);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(rx.receive(0ms, answer), AnswerReceiver::Status::Answer);
}

// Rows with two faults fix the order: a bad page size with a bad margin and no bytes reports the
// margin, and no bytes with a wrong source reports the size. An underscore, a space and a
// non-ASCII letter each make a job id invalid.
TEST_F(HtmlConversion, ChecksRunInOrderBeforeAnyWork) {
  test::TempDir files;
  fs::create_directory(files / "folder.html");
  test::write_text(files / "notes.txt", "<p>x</p>");
  // The longest id allowed: 80 characters are converted further down, while the row with one more
  // is refused.
  const std::string id80(80, 'a');
  // In the last row the explicit length 16 keeps the zero byte inside the path: 10 characters, the
  // zero and 5 more. The whole text ends in ".html", but a C function would stop at "/etc/hosts",
  // an existing file.
  struct Case {
    std::string job_id;
    HtmlSettings settings;
    Json bytes;
    Json source;
    std::string error;
  } cases[] = {
      {"job", {"a4", false, 10, true}, Json::array({1}), nullptr, "Unsupported page size"},
      {"job", a4(40.5), Json::array({1}), nullptr, "Invalid page margins"},
      {"job", a4(-1), Json::array({1}), nullptr, "Invalid page margins"},
      {"job", {"a4", false, -1, true}, Json::array(), nullptr, "Invalid page margins"},
      {"job", a4(), Json::array(), (files / "notes.txt").string(), "HTML file must be between 1 byte and 20 MB."},
      {id80 + "a", a4(), Json::array({1}), nullptr, "Invalid HTML conversion job"},
      {"bad_id", a4(), Json::array({1}), nullptr, "Invalid HTML conversion job"},
      {"bad id", a4(), Json::array({1}), nullptr, "Invalid HTML conversion job"},
      {"", a4(), Json::array({1}), nullptr, "Invalid HTML conversion job"},
      {"caf\xC3\xA9", a4(), Json::array({1}), nullptr, "Invalid HTML conversion job"},
      {"job", a4(), Json::array({1}), (files / "folder.html").string(), "Choose an existing HTML file."},
      {"job", a4(), Json::array({1}), (files / "missing.html").string(), "Choose an existing HTML file."},
      {"job", a4(), Json::array({1}), (files / "notes.txt").string(), "Choose an existing HTML file."},
      {"job", a4(), Json::array({1}), std::string("/etc/hosts\0.html", 16), "Choose an existing HTML file."},
  };
  for (const Case& c : cases) {
    CommandResult r = command(args(c.job_id, c.settings, c.bytes, c.source));
    ASSERT_TRUE(r.is_error()) << c.error;
    EXPECT_EQ(r.error, c.error) << c.job_id;
    // A refused call must leave its id free too, whatever text the id holds; several rows use
    // "job" again and depend on it.
    expect_cleaned_up(c.job_id);
  }
  EXPECT_TRUE(views->log->specs.empty());

  // 20 MiB exactly is accepted, one byte more is refused before anything is written.
  Outcome<Bytes> big = convert("big", a4(), std::nullopt, Bytes(kHtmlMaxBytes + 1, 'x'));
  EXPECT_EQ(big.message(), "HTML file must be between 1 byte and 20 MB.");
  EXPECT_TRUE(views->log->specs.empty());
  // Reuses the id of the refused call and also takes the largest margin, so both upper limits are
  // met in one accepted conversion.
  EXPECT_TRUE(convert("big", a4(40), std::nullopt, Bytes(kHtmlMaxBytes, 'x')).ok());
  EXPECT_TRUE(convert(id80).ok());

  // A cancel set before the work starts ends it before a folder is made.
  Outcome<Bytes> cancelled = convert("early", a4(), std::nullopt, html_bytes(), test::new_flag(true));
  EXPECT_EQ(cancelled.message(), "Conversion cancelled");
  // The two entries come from the two accepted conversions just above; the cancelled one opened no
  // view.
  EXPECT_EQ(views->log->specs.size(), 2u);
  expect_cleaned_up("early");
}

TEST_F(HtmlConversion, BytesAreLoadedFromTheWorkFolderAndPrintedWithTheChosenPage) {
  CommandResult r = command(args("job-1", HtmlSettings{"Letter", true, 12.5, true}, Json::array({60, 98, 62})));
  ASSERT_FALSE(r.is_error()) << r.error;
  EXPECT_EQ(r.kind, CommandResult::Kind::JsonBytes);
  EXPECT_EQ(r.bytes, kPdf);

  ViewLog& log = *views->log;
  ASSERT_EQ(log.specs.size(), 1u);
  const HiddenViewSpec& spec = log.specs[0];
  EXPECT_EQ(spec.label, "html-export-job-1");
  EXPECT_EQ(spec.profile_folder, data / "data" / config::kIdentifier / "html-renderer-profile");
  EXPECT_EQ(spec.width, 1280);
  EXPECT_EQ(spec.height, 900);
  // Repeats the naming of the work folder from temporary folder, process id and job id, so
  // parallel test processes with the same job ids do not meet.
  const fs::path work = fs::temp_directory_path() / ("zarvo-html-" + std::to_string(::getpid()) + "-job-1");
  const std::string folder_url = "file://" + work.string() + "/";
  EXPECT_EQ(log.prepared_urls, std::vector<std::string>{folder_url + "document.html"});

  // A lower bound only, as the readiness expression may run more than once; the two entries read
  // next must exist, hence the assertion that stops the test.
  ASSERT_GE(log.scripts.size(), 2u);
  // The page rule goes in before readiness is asked for. Its lengths are already turned for
  // landscape, 279.4mm before 215.9mm, unlike the paper size given to the printer below.
  EXPECT_NE(log.scripts[0].find("@page {size:279.4mm 215.9mm!important;margin:12.5mm!important;}"), std::string::npos);
  EXPECT_EQ(log.scripts[1], kHtmlReadinessExpression);

  ASSERT_EQ(log.prints.size(), 1u);
  auto [file, setup] = log.prints[0];
  EXPECT_EQ(file, work / "result.pdf");
  EXPECT_EQ(setup.width_mm, 215.9);  // the paper stays in portrait order; the orientation turns it
  EXPECT_EQ(setup.height_mm, 279.4);
  EXPECT_TRUE(setup.landscape);
  EXPECT_EQ(setup.margin_mm, 12.5);
  EXPECT_TRUE(setup.background);
  expect_cleaned_up("job-1");
}

TEST_F(HtmlConversion, ASourcePathIsLoadedWhereItLiesThroughItsCanonicalPath) {
  test::TempDir files;
  fs::create_directory(files / "my site #1");
  test::write_text(files / "my site #1" / "Report 100%.HTM", "<p>report</p>");
  fs::create_symlink(files / "my site #1" / "Report 100%.HTM", files / "link.html");

  // Bytes are still needed next to a source path, because the size check applies to them in either
  // case.
  CommandResult r = command(args("job-2", a4(0, false, false), Json::array({1}), (files / "link.html").string()));
  ASSERT_FALSE(r.is_error()) << r.error;
  // The temporary folder may itself be reached through a link, so the expected address starts from
  // its canonical path. The space becomes %20 and '#' becomes %23; left bare, '#' would begin a
  // fragment.
  const std::string folder = "file://" + fs::canonical(files.path()).string() + "/my%20site%20%231/";
  ASSERT_EQ(views->log->prepared_urls.size(), 1u);
  // The link's own name is gone, '%' is written as %25, and the extension is accepted in upper
  // case.
  EXPECT_EQ(views->log->prepared_urls[0], folder + "Report%20100%25.HTM");
  EXPECT_FALSE(views->log->prints[0].second.background);
  EXPECT_TRUE(fs::exists(files / "my site #1" / "Report 100%.HTM"));  // the user's file is left alone
  expect_cleaned_up("job-2");
}

// Each row changes the script so that one stage fails: opening, preparing, loading, readiness or
// printing. The message must be that stage's own, and the clean-up must be complete from wherever
// the conversion stopped.
TEST_F(HtmlConversion, EveryFailureEndsWithItsMessageAndCleansUp) {
  using Print = ViewScript::Print;
  struct Case {
    const char* name;
    std::function<void(ScriptedViews&)> setup;
    std::string error;
  } cases[] = {
      {"images missing", [](ScriptedViews& v) { v.script->readiness = {"\"waiting\"", "\"missing\""}; },
       "Some HTML images or stylesheets could not be loaded. Keep linked files beside the HTML document."},
      {"never settles", [](ScriptedViews& v) { v.script->readiness = {"\"waiting\""}; },
       "HTML images or fonts did not finish loading."},
      {"never loads", [](ScriptedViews& v) { v.script->load_document = false; }, "HTML conversion timed out."},
      {"prepare dropped", [](ScriptedViews& v) { v.script->drop_prepare = true; }, "HTML renderer closed unexpectedly."},
      {"prepare fails", [](ScriptedViews& v) { v.script->prepare_error = "Navigation refused"; }, "Navigation refused"},
      {"script fails", [](ScriptedViews& v) { v.script->script_error = "ReferenceError: x"; }, "ReferenceError: x"},
      {"print fails", [](ScriptedViews& v) { v.script->print = Print::Error; }, "The printer broke."},
      {"print makes nothing", [](ScriptedViews& v) { v.script->print = Print::Nothing; }, "WebView2 could not create PDF."},
      {"print never answers", [](ScriptedViews& v) { v.script->print = Print::Silent; }, "HTML conversion timed out."},
      {"print makes junk", [](ScriptedViews& v) { v.script->print = Print::Junk; }, "Invalid HTML PDF result"},
      {"window exists", [](ScriptedViews& v) { v.refuse = "a window with the label html-export-x already exists"; },
       "a window with the label html-export-x already exists"},
  };
  for (const Case& c : cases) {
    // Fresh views give every case a default script and an empty log; otherwise a setting such as
    // drop_prepare would carry over into the next rows.
    views = std::make_shared<ScriptedViews>();
    set_hidden_views(views);
    c.setup(*views);
    // The same id serves every row, so an id left registered by one failure would make the next
    // row fail.
    Outcome<Bytes> r = convert("job-3");
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.message(), c.error) << c.name;
    expect_cleaned_up("job-3");
  }
  set_hidden_views(nullptr);
  // With no views installed the conversion fails in an orderly way and leaves no work folder
  // behind.
  EXPECT_EQ(convert("job-3").message(), "The hidden HTML renderer is not available.");
  EXPECT_EQ(test::work_folders_left(kHtmlWorkPrefix), std::vector<std::string>{});

  // A folder already standing where the work folder goes is not the job's: it stays as it was.
  const fs::path taken = fs::temp_directory_path() / ("zarvo-html-" + std::to_string(::getpid()) + "-taken");
  // Carries exactly the name that the conversion would choose for the job id "taken", so making
  // the work folder must fail.
  fs::create_directory(taken);
  test::write_text(taken / "keep.txt", "mine");
  EXPECT_EQ(convert("taken").message(), "File exists (os error 17)");
  // Shows that the failed job neither wrote into the folder nor removed it while cleaning up,
  // which is why the test has to remove it itself.
  EXPECT_EQ(test::read_text(taken / "keep.txt"), "mine");
  fs::remove_all(taken);
}

TEST_F(HtmlConversion, ReadinessIsPolledUntilReady) {
  // Both "waiting" and a bare false mean to ask again, so the four entries give four runs;
  // printing must then happen once.
  views->script->readiness = {"\"waiting\"", "\"waiting\"", "false", "\"ready\""};
  ASSERT_TRUE(convert("job-4").ok());
  EXPECT_EQ(views->log->expression_runs, 4);
  EXPECT_EQ(views->log->prints.size(), 1u);
}

TEST_F(HtmlConversion, ACancelDuringThePollEndsTheJobAndFreesItsId) {
  // With this single entry the poll gets the same answer at every run and cannot end by becoming
  // ready.
  views->script->readiness = {"\"waiting\""};
  // Brings the command's result from the job thread to the test thread; get() further down blocks
  // until it is set.
  std::promise<CommandResult> done;
  std::thread job([&] { done.set_value(command(args("job-5"))); });
  // Two runs prove that the job has had one "waiting" answer and asked again, so it is inside the
  // poll when the cancel comes.
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard<std::mutex> lk(views->log->mu);
    return views->log->expression_runs >= 2;
  }));
  // A second conversion with the running job's id is refused and leaves it running.
  CommandResult duplicate = command(args("job-5"));
  EXPECT_EQ(duplicate.error, "HTML job already exists");
  // The refused duplicate neither opened a second view nor closed the one in use.
  EXPECT_EQ(views->log->alive, 1);

  CommandResult cancel = harness.call(cancel_html_conversion, "cancel_html_conversion", {{"jobId", "job-5"}});
  // The cancel command itself answers null; the message about the cancel arrives as the result of
  // the running job.
  EXPECT_EQ(cancel.json, nullptr);
  CommandResult r = done.get_future().get();
  job.join();
  EXPECT_EQ(r.error, "Conversion cancelled");
  expect_cleaned_up("job-5");
}

}  // namespace
}  // namespace zarvo
