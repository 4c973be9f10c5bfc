// Choosing and reading conversion inputs through the four input commands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>

#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/inputs/conversion_inputs.h"
#include "src/platform/dialogs.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Exercises the four commands that pick and read Office and HTML inputs, without showing a real
// dialog. The fixture installs a scripted dialog through set_dialogs, so a pick command receives
// the answer a test prepared, and the test then inspects the recorded request. The read tests use
// real files, links, FIFOs and devices in a temporary folder and compare the returned bytes or the
// exact error text. Table cases that could block go through a helper with a time limit. Requests
// add up within a test until it clears them.
class ScriptedDialogs : public Dialogs {
 public:
  std::vector<fs::path> answer;
  bool broken = false;  // the dialog cannot be shown
  std::vector<OpenDialogRequest> requests;
  const test_support::RecordingApp* app = nullptr;
  int outside_ui_thread = 0;  // dialogs shown outside the application's UI-thread runner
  // Value of app->ui_calls at the last dialog; it has to lag behind the current count whenever the
  // next dialog opens.
  int ui_calls_seen = 0;
  std::vector<fs::path> open_files(const OpenDialogRequest& request) override {
    // The runner's count must have grown since the last dialog. With ui_calls at 1 and
    // ui_calls_seen at 0 the dialog passes and 1 is stored; a second dialog with ui_calls still at
    // 1 is counted as outside.
    if (app && app->ui_calls == ui_calls_seen) ++outside_ui_thread;
    if (app) ui_calls_seen = app->ui_calls;
    // Recorded before the throw, so a dialog that cannot be shown still counts; the total of 4 in
    // the cancelled-dialogs test includes one.
    requests.push_back(request);
    if (broken) throw std::runtime_error("no display");
    return answer;
  }
  std::optional<fs::path> pick_folder(const FolderDialogRequest&) override { return std::nullopt; }
  std::optional<fs::path> save_file(const SaveDialogRequest&) override { return std::nullopt; }
};

// Calls a reader on `path`. A call still waiting after five seconds fails the test; it is then
// released by opening `fifo` for writing, so that a reader blocked on it comes back.
CommandResult call_without_hanging(test::CommandHarness& harness, const CommandHandler& body,
                                   const char* name, const std::string& path, const fs::path& fifo) {
  // The call gets its own thread because a reader of a FIFO without a writer can block for ever.
  // Capturing by reference holds because pending.get() returns only after the call has ended.
  auto pending = std::async(std::launch::async, [&] { return harness.call(body, name, {{"path", path}}); });
  if (pending.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << name << " blocked on " << path;
    // Without O_NONBLOCK this open could itself wait for a reader. With it, a FIFO that nobody
    // reads makes the open fail at once and fd is negative.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // The open lets a reader stuck in its own open go on; closing the write end then gives it end
    // of file instead of another wait.
    if (fd >= 0) ::close(fd);
  }
  // Waits without a limit, and rethrows on this thread whatever the call threw.
  return pending.get();
}

class InputCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new fake for each test, so requests and counters start empty and one test's answer cannot
    // reach the next.
    fake = std::make_shared<ScriptedDialogs>();
    fake->app = &harness.app();
    set_dialogs(fake);
  }
  std::shared_ptr<ScriptedDialogs> fake;
  test::CommandHarness harness;
};

TEST_F(InputCommands, PickOfficePathsOffersTheKindsExtensions) {
  struct Case {
    const char* kind;
    std::vector<std::string> extensions;
  } cases[] = {
      {"word", {"doc", "docx", "odt"}},
      {"excel", {"xls", "xlsx", "ods"}},
      {"powerpoint", {"ppt", "pptx", "odp"}},
  };
  // Byte 0xFF never occurs in UTF-8, so the third path shows how such a name is carried into JSON.
  // The same answer serves all three kinds, though its extensions fit only word.
  fake->answer = {"/docs/b.docx", "/docs/a.doc", std::string("/docs/bad-\xFF.odt")};
  for (const Case& c : cases) {
    // Cleared for each kind, so that requests[0] below belongs to this round.
    fake->requests.clear();
    CommandResult r = harness.call(pick_office_paths, "pick_office_paths", {{"kind", c.kind}});
    ASSERT_FALSE(r.is_error()) << r.error;
    ASSERT_EQ(fake->requests.size(), 1u);
    const OpenDialogRequest& request = fake->requests[0];
    EXPECT_TRUE(request.multiple);
    EXPECT_FALSE(request.start_folder);
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Office documents");
    EXPECT_EQ(request.filters[0].extensions, c.extensions);
    // In the dialog's order; bytes that are not UTF-8 become U+FFFD.
    EXPECT_EQ(r.json, Json::array({"/docs/b.docx", "/docs/a.doc", "/docs/bad-\xEF\xBF\xBD.odt"}));
  }
}

TEST_F(InputCommands, PickOfficePathsRefusesOtherKindsWithoutADialog) {
  // The kind is matched exactly: a capital letter or a trailing space is refused just like an
  // unknown word.
  for (const char* kind : {"Word", "pdf", "", "excel "}) {
    CommandResult r = harness.call(pick_office_paths, "pick_office_paths", {{"kind", kind}});
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error, "Unsupported conversion");
  }
  EXPECT_TRUE(fake->requests.empty());
  // A missing kind fails differently from an unknown one: ArgError is thrown instead of an error
  // result being returned.
  EXPECT_THROW(harness.call(pick_office_paths, "pick_office_paths", Json::object()), ArgError);
}

TEST_F(InputCommands, PickHtmlPathsAndCancelledDialogs) {
  // An empty answer is how a cancelled dialog looks to the command, which then succeeds with an
  // empty array rather than null or an error.
  fake->answer = {};
  CommandResult r = harness.call(pick_html_paths, "pick_html_paths", Json::object());
  ASSERT_FALSE(r.is_error());
  EXPECT_EQ(r.json, Json::array());
  ASSERT_EQ(fake->requests.size(), 1u);
  EXPECT_TRUE(fake->requests[0].multiple);
  ASSERT_EQ(fake->requests[0].filters.size(), 1u);
  EXPECT_EQ(fake->requests[0].filters[0].name, "HTML documents");
  EXPECT_EQ(fake->requests[0].filters[0].extensions, (std::vector<std::string>{"html", "htm"}));

  fake->broken = true;
  // Set although open_files throws before returning it: the empty array expected below then shows
  // that the failure itself was turned into "nothing chosen".
  fake->answer = {"/site/index.html"};
  r = harness.call(pick_html_paths, "pick_html_paths", Json::object());
  ASSERT_FALSE(r.is_error()) << r.error;
  EXPECT_EQ(r.json, Json::array());
  fake->broken = false;

  r = harness.call(pick_html_paths, "pick_html_paths", Json::object());
  EXPECT_EQ(r.json, Json::array({"/site/index.html"}));
  r = harness.call(pick_office_paths, "pick_office_paths", {{"kind", "word"}});
  EXPECT_EQ(r.json, Json::array({"/site/index.html"}));  // the dialog's answer, unfiltered
  // Every dialog ran on the UI thread, where the toolkit's dialogs must run.
  EXPECT_EQ(fake->requests.size(), 4u);
  EXPECT_EQ(fake->outside_ui_thread, 0);
}

TEST_F(InputCommands, ReadOfficePath) {
  test::TempDir tmp;
  // The upper-case extension has to be accepted, since the file is named exactly so on disk.
  test::write_text(tmp / "Report.DOCX", "PK\x03\x04 bytes");
  CommandResult r = harness.call(read_office_path, "read_office_path", {{"path", (tmp / "Report.DOCX").string()}});
  ASSERT_EQ(r.kind, CommandResult::Kind::JsonBytes) << r.error;
  EXPECT_EQ(r.bytes, test::file_bytes(tmp / "Report.DOCX"));

  // The path is a std::string so that it can carry a NUL byte. In that case the text still ends in
  // .docx, so it passes the extension check and is refused for the byte.
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {(tmp / "no-extension").string(), "Unsupported Office file"},  // refused without touching the file
      {(tmp / "notes.txt").string(), "Unsupported Office file"},
      {(tmp / "missing.docx").string(), "No such file or directory (os error 2)"},
      {tmp.path().string() + "/folder.odt", "Is a directory (os error 21)"},
      {(tmp / "Report.DOCX").string() + std::string(1, '\0') + ".docx", "file name contained an unexpected NUL byte"},
      // Only regular files are read: a FIFO would block the reading thread until someone writes
      // to it, and a device is no document.
      {(tmp / "pipe.docx").string(), "Only regular files can be read."},
      {(tmp / "null.xlsx").string(), "Only regular files can be read."},
      // Nor a file that the kernel makes up as it is read: its size tells nothing.
      {(tmp / "mem.docx").string(), "Only regular files can be read."},
      {(tmp / "stat.pptx").string(), "Only regular files can be read."},
  };
  // The table holds only paths, so these entries can be made after it, but they must exist before
  // the loop. notes.txt and no-extension are never created: their message is about the extension,
  // not a missing file, so the extension is checked first.
  fs::create_directory(tmp / "folder.odt");
  ASSERT_EQ(::mkfifo((tmp / "pipe.docx").c_str(), 0600), 0);
  // The link's name passes the extension check, so the refusal has to come from what the link
  // leads to.
  fs::create_symlink("/dev/null", tmp / "null.xlsx");
  fs::create_symlink("/proc/self/mem", tmp / "mem.docx");
  fs::create_symlink("/sys/devices/system/cpu/online", tmp / "stat.pptx");
  for (const Case& c : cases) {
    CommandResult e = call_without_hanging(harness, read_office_path, "read_office_path", c.path, tmp / "pipe.docx");
    ASSERT_TRUE(e.is_error()) << c.path;
    EXPECT_EQ(e.error, c.message) << c.path;
  }
}

TEST_F(InputCommands, ReadHtmlPathChecksExtensionAndSize) {
  test::TempDir tmp;
  // Makes a file of exactly `size` bytes by extending an empty one; the added part reads as zero
  // bytes, so no 20 MB buffer is built here.
  auto sized = [&](const std::string& name, off_t size) {
    fs::path p = tmp / name;
    test::write_text(p, "");
    fs::resize_file(p, static_cast<std::uintmax_t>(size));
    return p.string();
  };
  test::write_text(tmp / "page.HTM", "<p>x</p>");
  CommandResult r = harness.call(read_html_path, "read_html_path", {{"path", (tmp / "page.HTM").string()}});
  ASSERT_EQ(r.kind, CommandResult::Kind::JsonBytes) << r.error;
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "<p>x</p>");

  fs::create_symlink(tmp / "page.HTM", tmp / "link.html");  // the size is taken through links
  r = harness.call(read_html_path, "read_html_path", {{"path", (tmp / "link.html").string()}});
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "<p>x</p>");

  // 20971520 is 20 * 1024 * 1024, the largest size accepted; 20971521 in the table below is one
  // byte too many.
  r = harness.call(read_html_path, "read_html_path", {{"path", sized("max.html", 20971520)}});
  ASSERT_EQ(r.kind, CommandResult::Kind::JsonBytes) << r.error;
  EXPECT_EQ(r.bytes.size(), 20971520u);

  // The sized() calls run while the table is built, so empty.html and over.htm already exist when
  // the loop starts. The folder gets its own message instead of the one about size.
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {(tmp / "notes.txt").string(), "Choose HTML files."},
      {(tmp / ".html").string(), "Choose HTML files."},
      {sized("empty.html", 0), "HTML file must be between 1 byte and 20 MB."},
      {sized("over.htm", 20971521), "HTML file must be between 1 byte and 20 MB."},
      {(tmp / "missing.html").string(), "No such file or directory (os error 2)"},
      // Neither a FIFO nor a device is ever read; their metadata gives no size.
      {(tmp / "pipe.html").string(), "HTML file must be between 1 byte and 20 MB."},
      {(tmp / "null.htm").string(), "HTML file must be between 1 byte and 20 MB."},
      {(tmp / "folder.html").string(), "Is a directory (os error 21)"},
      // A file of /proc with size 0 is refused by its size; one of /sys gives 4096 and is refused
      // as no ordinary file.
      {(tmp / "mem.html").string(), "HTML file must be between 1 byte and 20 MB."},
      {(tmp / "sys.html").string(), "Only regular files can be read."},
  };
  fs::create_symlink("/proc/self/mem", tmp / "mem.html");
  fs::create_symlink("/sys/devices/system/cpu/online", tmp / "sys.html");
  ASSERT_EQ(::mkfifo((tmp / "pipe.html").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", tmp / "null.htm");
  fs::create_directory(tmp / "folder.html");
  for (const Case& c : cases) {
    // The FIFO has to be refused by its metadata, before an open that would wait for a writer; the
    // time limit turns such a wait into a test failure.
    CommandResult e = call_without_hanging(harness, read_html_path, "read_html_path", c.path, tmp / "pipe.html");
    ASSERT_TRUE(e.is_error()) << c.path;
    EXPECT_EQ(e.error, c.message) << c.path;
  }
}

TEST(HasHtmlExtension, HtmOrHtmlInAnyCase) {
  EXPECT_TRUE(has_html_extension("a.html"));
  EXPECT_TRUE(has_html_extension("/x/A.HTM"));
  // Only the part after the last dot counts, here HtMl.
  EXPECT_TRUE(has_html_extension("x.tar.HtMl"));
  // A name whose only dot is its first character has no extension, which is why the reader refuses
  // .html as well.
  EXPECT_FALSE(has_html_extension(".html"));
  EXPECT_FALSE(has_html_extension("html"));
  EXPECT_FALSE(has_html_extension("a.xhtml"));
  EXPECT_FALSE(has_html_extension("a.html."));
  // The last component is "..", which has no extension, although .html stands earlier in the path.
  EXPECT_FALSE(has_html_extension("a.html/.."));
}

}  // namespace
}  // namespace zarvo
