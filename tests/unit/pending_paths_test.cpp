/*
 * Checks how command-line arguments become PDF paths, and what a second start does with them in
 * the running program. Real files in a temporary folder stand behind the arguments, because the
 * outcome depends on what each name is on disk. The last test passes such arguments to the
 * second-instance handler and reads the result from the pending queue and from the events and
 * window requests that the recording app kept.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/lib/pending_paths.h"
#include "tests/support/recording_app.h"

using namespace zarvo;
namespace fs = std::filesystem;

namespace {
struct PathsDir {
  fs::path path;
  PathsDir() {
    // mkdtemp writes the chosen name over the six X characters, so the template has to be a
    // writable array.
    char tmpl[] = "/tmp/zarvo-paths-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~PathsDir() { fs::remove_all(path); }
  void touch(const std::string& name) { std::ofstream(path / name) << "%PDF-1.7\n"; }
};
}  // namespace

TEST(PendingPaths, KeepsExistingPdfFilesInOrderAndSkipsTheProgram) {
  PathsDir d;
  d.touch("a.pdf");
  d.touch("c.PDF");
  d.touch("b.txt");
  d.touch(".pdf");
  d.touch("a.pdfx");
  d.touch("e.Pdf");
  fs::create_directory(d.path / "folder.pdf");
  fs::create_directory(d.path / "docs");
  d.touch("docs/n.pdf");
  ::symlink((d.path / "a.pdf").c_str(), (d.path / "link.pdf").c_str());
  ::symlink((d.path / "gone").c_str(), (d.path / "dangling.pdf").c_str());
  ::mkfifo((d.path / "pipe.pdf").c_str(), 0600);

  const std::string cwd = d.path.string();
  // The first argument is dropped for its position, not its name: the same path is kept when it
  // comes again at the end. Relative names are joined to the working directory and duplicates
  // stay. A link to a file keeps its own name, while folders, pipes, dangling links and missing
  // names are left out.
  auto got = collect_pending_paths({cwd + "/a.pdf", "a.pdf", "b.txt", "c.PDF", ".pdf", "a.pdfx", "folder.pdf",
                                    "missing.pdf", "docs/n.pdf", "e.Pdf", "link.pdf", "dangling.pdf", "pipe.pdf",
                                    cwd + "/a.pdf", ""},
                                   cwd);
  std::vector<std::string> want = {cwd + "/a.pdf", cwd + "/c.PDF", cwd + "/docs/n.pdf", cwd + "/e.Pdf",
                                   cwd + "/link.pdf", cwd + "/a.pdf"};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(collect_pending_paths({}, cwd).empty());
  EXPECT_TRUE(collect_pending_paths({cwd + "/a.pdf"}, cwd).empty());  // only the program itself
}

TEST(PendingPaths, PathTextsAreValidUtf8) {
  PathsDir d;
  std::string raw = "caf\xe9.pdf";  // Latin-1 name, not UTF-8
  d.touch(raw);
  auto got = pdf_path_from_argument(d.path.string(), raw);
  ASSERT_TRUE(got);
  // The single byte E9 becomes U+FFFD, three bytes in UTF-8, so the returned text no longer spells
  // the name on disk.
  EXPECT_EQ(*got, d.path.string() + "/caf\xef\xbf\xbd.pdf");
}

TEST(SecondInstance, QueuesEmitsAndFocusesTheRightWindow) {
  PathsDir d;
  d.touch("report.PDF");
  d.touch("notes.txt");
  const std::string cwd = d.path.string();
  PendingPaths pending;
  test_support::RecordingApp app;

  // The repeated report.PDF is queued twice and notes.txt is dropped; one event carries the whole
  // list.
  on_second_instance(app, pending, {"zarvo-pdf", "report.PDF", "notes.txt", "report.PDF"}, cwd);
  std::vector<std::string> two = {cwd + "/report.PDF", cwd + "/report.PDF"};
  EXPECT_EQ(*pending.paths.lock(), two);
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].event, "zarvo-pdf-open-files");
  EXPECT_EQ(app.emitted[0].window, "");
  EXPECT_EQ(app.emitted[0].payload, nlohmann::json(two));
  EXPECT_EQ(app.requests, std::vector<std::string>{"restore:main"});

  // No paths: nothing queued or emitted, the window still comes forward; with the print window
  // open only it is focused.
  app.windows.insert("print-preview");
  on_second_instance(app, pending, {"zarvo-pdf"}, cwd);
  EXPECT_EQ(app.emitted.size(), 1u);
  // The two paths from the first call are still queued: emitting the event does not empty the
  // queue.
  EXPECT_EQ(pending.paths.lock()->size(), 2u);
  EXPECT_EQ(app.requests.back(), "focus:print-preview");
  EXPECT_EQ(app.requests.size(), 2u);
}
