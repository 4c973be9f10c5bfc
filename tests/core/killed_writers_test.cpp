// Every writer that goes through a temporary file beside its target (settings and other data files,
// ZIP archives, Office exports, PDF saves): a writer killed at any moment leaves its temporary file
// only until the next save into that folder, or, in the per-user data folder, the next start; the
// temporary file of a writer still running, in another process or in this one, is never removed;
// a leftover that cannot be removed never makes a save fail; temporary files are owner-only while
// they are written and have their final mode before they are flushed, so that the rename publishes
// data and mode together.
//
// The writers are stopped at a fixed point by this test program's own versions of fsync, rename
// and renameat2, which the library's calls reach: a writer stopped there reports its temporary
// file and waits, to be killed or let go. This program's flock can also refuse, as NFS does, an
// exclusive lock on a descriptor that is not open for writing.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "src/lib/locked_temp.h"
#include "src/lib/pdf_files.h"
#include "src/lib/pdf_save_temp.h"
#include "src/lib/storage.h"
#include "tests/core/test_support.h"

namespace {

enum class StopAt { Nothing, Flush, Rename };

thread_local StopAt t_stop_at = StopAt::Nothing;
thread_local int t_report_fd = -1;   // where a stopped writer writes its temporary file's path
thread_local int t_release_fd = -1;  // a byte here lets it go on; -1: it waits to be killed
std::atomic<bool> g_locks_need_write_access{false};

void stop_here(const std::string& temp) {
  t_stop_at = StopAt::Nothing;
  const std::string line = temp + "\n";
  (void)!::write(t_report_fd, line.data(), line.size());
  if (t_release_fd < 0)
    for (;;) ::pause();
  char c;
  while (::read(t_release_fd, &c, 1) < 0 && errno == EINTR) {
  }
}

std::string path_of_fd(int fd) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// The flush of a written file: the whole content is in the temporary file, with its final mode.
extern "C" int fsync(int fd) {
  struct stat st;
  if (t_stop_at == StopAt::Flush && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) stop_here(path_of_fd(fd));
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

// The move into place: the temporary file is complete, flushed and has its final mode.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (t_stop_at == StopAt::Rename) stop_here(from);
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) noexcept {
  if (t_stop_at == StopAt::Rename) stop_here(from);
  return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

extern "C" int flock(int fd, int operation) noexcept {
  if (g_locks_need_write_access && (operation & LOCK_EX) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

namespace zarvo::test {
namespace {

const std::string kOldPdf = "%PDF-1.7\n% old\n%%EOF\n";
const std::string kZip = std::string("PK\x03\x04", 4) + "archive";
const std::string kDocx = std::string("PK\x03\x04", 4) + "[Content_Types].xml....word/document.xml....";
const std::string kContacts = R"([{"name":"Ada","email":"ada@example.com"}])";

std::string outcome(const CommandResult& r) { return r.is_error() ? r.error : ""; }

class KilledWritersTest : public CoreTest {
 public:
  // Runs a saving command whose save dialog answers `target`; answers "" or the failure.
  std::string save_through_dialog(const std::string& command, const fs::path& target, const Json& args) {
    dlg->save_answers.push_back(target);
    return outcome(call(command, args));
  }
  std::string run(const std::string& command, const Json& args) { return outcome(call(command, args)); }

 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ::umask(022);
  }
  void TearDown() override {
    g_locks_need_write_access = false;
    CoreTest::TearDown();
  }
};

// One writer of the program: what it writes, where, and the mode a new file of it gets.
struct Writer {
  std::string what;
  std::string target;  // the file name it writes in the folder
  std::string content;
  mode_t new_file_mode;
  // Writes `content` to `target`; answers "" or the failure.
  std::function<std::string(KilledWritersTest&, const fs::path& target)> write;
};

std::string write_settings(KilledWritersTest&, const fs::path& target) {
  try {
    write_file_atomic(target, kContacts);
    return "";
  } catch (const StorageError& e) {
    return e.what();
  }
}

std::string save_zip(KilledWritersTest& t, const fs::path& target) {
  return t.save_through_dialog("save_zip_as", target, Json{{"name", "archive.zip"}, {"bytes", byte_array(kZip)}});
}

std::string export_docx(KilledWritersTest& t, const fs::path& target) {
  return t.save_through_dialog("save_export_as", target,
                               Json{{"suggestedName", "report.docx"}, {"bytes", byte_array(kDocx)}});
}

std::string save_pdf(KilledWritersTest& t, const fs::path& target) {
  return t.run("save_pdf_path", Json{{"path", target.string()}, {"bytes", byte_array(kOldPdf + "% 2\n")}});
}

const std::vector<Writer>& writers() {
  static const std::vector<Writer> all = {
      {"data file (write_file_atomic)", "business-contacts.json", kContacts, 0600, write_settings},
      {"ZIP archive (save_zip_as)", "archive.zip", kZip, 0644, save_zip},
      {"Office export (save_export_as)", "report.docx", kDocx, 0644, export_docx},
      // The PDF is saved over an existing file of mode 0644, which it keeps.
      {"PDF save (save_pdf_path)", "doc.pdf", kOldPdf + "% 2\n", 0644, save_pdf},
  };
  return all;
}

// A writer of another process, stopped at a fixed point of its write.
struct StoppedProcess : HeldChild {
  fs::path temp;
};

// Reads the stopped writer's report: its temporary file's path, or "" when it ended without
// stopping.
std::string read_report(int fd) {
  std::string line;
  char c;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  return line;
}

void start_stopped_process(KilledWritersTest& t, const Writer& w, const fs::path& target, StopAt at,
                           StoppedProcess& out) {
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    t_report_fd = report[1];
    t_stop_at = at;
    w.write(t, target);
    ::_exit(3);  // the write went through without stopping
  }
  ::close(report[1]);
  out.pid = pid;
  out.temp = read_report(report[0]);
  ::close(report[0]);
  ASSERT_FALSE(out.temp.empty()) << w.what << ": the writer ended without reaching its stop";
}

// Kills a writer of another process at `at`; answers the temporary file it left: whole and, from
// its flush on, of its final mode.
fs::path kill_writer_at(KilledWritersTest& t, const Writer& w, const fs::path& target, StopAt at) {
  StoppedProcess dead;
  start_stopped_process(t, w, target, at, dead);
  if (dead.temp.empty()) return {};
  EXPECT_EQ(file_mode(dead.temp), w.new_file_mode) << "the mode when the writer stopped at its "
                                                   << (at == StopAt::Flush ? "flush" : "rename");
  dead.kill_now();
  EXPECT_TRUE(fs::exists(dead.temp));
  EXPECT_EQ(read_text(dead.temp), w.content);  // a whole hidden copy, until it goes
  return dead.temp;
}

// A writer on a thread of this process, stopped before its rename until released.
struct StoppedThread {
  std::thread thread;
  fs::path temp;
  std::string result;
  int release_fd = -1;

  void release() {
    if (release_fd < 0) return;
    (void)!::write(release_fd, "g", 1);
    thread.join();
    ::close(release_fd);
    release_fd = -1;
  }
  ~StoppedThread() { release(); }
};

void start_stopped_thread(KilledWritersTest& t, const Writer& w, const fs::path& target, StoppedThread& out) {
  int report[2], release[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  out.release_fd = release[1];
  out.thread = std::thread([&t, &w, target, &out, report_fd = report[1], release_fd = release[0]] {
    t_report_fd = report_fd;
    t_release_fd = release_fd;
    t_stop_at = StopAt::Rename;
    out.result = w.write(t, target);
    ::close(report_fd);
    ::close(release_fd);
  });
  out.temp = read_report(report[0]);
  ::close(report[0]);
  ASSERT_FALSE(out.temp.empty()) << w.what << ": the writer ended without reaching its stop";
}

// Names that only resemble the program's temporary files, and a folder named like one: never
// touched.
const std::vector<std::string> kLookalikes = {
    ".zarvo-0b6f3e2a-5c1d-4e8f-9a7b-1c2d3e4f5a6b.tmp.bak",  // more after ".tmp"
    "zarvo-0b6f3e2a-5c1d-4e8f-9a7b-1c2d3e4f5a6b.tmp",       // no leading dot
    ".zarvo-0B6F3E2A-5C1D-4E8F-9A7B-1C2D3E4F5A6B.tmp",      // upper case
    ".zarvo-0b6f3e2a-5c1d-1e8f-9a7b-1c2d3e4f5a6b.tmp",      // not a version-4 UUID
    ".zarvo-0b6f3e2a5c1d4e8f9a7b1c2d3e4f5a6b.tmp",          // without hyphens
    ".zarvo-export-12-x.tmp",
    ".zarvo-export-12.tmp",
    ".zarvo-export-012-5.tmp",  // a leading zero
    ".zarvo-pdf-12-3.tmp.bak",
    ".zarvo-pdf--3.tmp",
    ".zarvo-12-3.tmp",
};
const std::string kFolderLookalike = ".zarvo-export-77-7.tmp";

void place_lookalikes(const fs::path& folder) {
  for (const std::string& name : kLookalikes) write_bytes(folder / name, "keep");
  fs::create_directory(folder / kFolderLookalike);
}

std::vector<std::string> with_lookalikes(std::vector<std::string> names) {
  names.insert(names.end(), kLookalikes.begin(), kLookalikes.end());
  names.push_back(kFolderLookalike);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

const char* stop_name(StopAt at) { return at == StopAt::Flush ? "killed at the flush" : "killed at the rename"; }

TEST_F(KilledWritersTest, NextSaveIntoTheFolderRemovesWhatKilledWritersLeftAndNothingElse) {
  int n = 0;
  for (const bool nfs : {false, true}) {
    for (const StopAt at : {StopAt::Flush, StopAt::Rename}) {
      for (const Writer& killed : writers()) {
        for (const Writer& next : writers()) {
          for (const bool live_here : {false, true}) {
            SCOPED_TRACE(std::string(nfs ? "locks need write access; " : "") + killed.what + " " + stop_name(at) +
                         ", then " + next.what + "; a live writer in " + (live_here ? "this process" : "another one"));
            g_locks_need_write_access = nfs;
            const fs::path folder = dir / ("case-" + std::to_string(n++));
            fs::create_directory(folder);
            write_bytes(folder / "doc.pdf", kOldPdf);
            ::chmod((folder / "doc.pdf").c_str(), 0644);
            place_lookalikes(folder);
            const fs::path killed_target = folder / killed.target;

            // A writer of the same kind that runs on meanwhile, in another process or in this one.
            StoppedProcess live_process;
            StoppedThread live_thread;
            if (live_here)
              start_stopped_thread(*this, killed, killed_target, live_thread);
            else
              start_stopped_process(*this, killed, killed_target, StopAt::Rename, live_process);
            if (HasFatalFailure()) return;
            const fs::path live_temp = live_here ? live_thread.temp : live_process.temp;

            const fs::path dead = kill_writer_at(*this, killed, killed_target, at);
            if (HasFatalFailure()) return;
            EXPECT_EQ(read_text(folder / "doc.pdf"), kOldPdf);

            const fs::path next_target = folder / next.target;
            EXPECT_EQ(next.write(*this, next_target), "");
            EXPECT_EQ(read_text(next_target), next.content);
            EXPECT_EQ(file_mode(next_target), next.new_file_mode);
            EXPECT_FALSE(fs::exists(dead));
            EXPECT_TRUE(fs::exists(live_temp));

            // The live writer finishes (this process) or dies (another one); the next save into
            // the folder leaves nothing of it either way.
            if (live_here) {
              live_thread.release();
              EXPECT_EQ(live_thread.result, "");
              EXPECT_EQ(read_text(killed_target), killed.content);
            } else {
              live_process.kill_now();
            }
            EXPECT_EQ(next.write(*this, next_target), "");
            EXPECT_FALSE(fs::exists(live_temp));
            std::vector<std::string> written = {"doc.pdf", next.target};
            if (live_here) written.push_back(killed.target);
            EXPECT_EQ(list_names(folder), with_lookalikes(written));
            EXPECT_TRUE(fs::is_directory(folder / kFolderLookalike));
          }
        }
      }
    }
  }
}

// A file replaced by any writer keeps its own mode, and its replacement has that mode already when
// its data is flushed: a power loss after the rename cannot leave the file owner-only.
TEST_F(KilledWritersTest, AReplacedFileHasItsOwnModeBeforeItsDataIsFlushed) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    const fs::path folder = dir / ("replaced-" + w.target);
    fs::create_directory(folder);
    const fs::path target = folder / w.target;
    write_bytes(target, w.target == "doc.pdf" ? kOldPdf : "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    StoppedProcess stopped;
    start_stopped_process(*this, w, target, StopAt::Flush, stopped);
    if (HasFatalFailure()) return;
    EXPECT_EQ(file_mode(stopped.temp), 0640u);
    EXPECT_EQ(read_text(stopped.temp), w.content);
    stopped.kill_now();
    EXPECT_EQ(w.write(*this, target), "");
    EXPECT_EQ(read_text(target), w.content);
    EXPECT_EQ(file_mode(target), 0640u);
  }
}

TEST_F(KilledWritersTest, NextStartRemovesWhatKilledWritesLeftInTheDataFolder) {
  for (const bool nfs : {false, true}) {
    for (const StopAt at : {StopAt::Flush, StopAt::Rename}) {
      SCOPED_TRACE(std::string(nfs ? "locks need write access; " : "") + stop_name(at));
      g_locks_need_write_access = nfs;
      const fs::path data = app_data_dir();
      fs::remove_all(data);
      fs::create_directory(data);
      place_lookalikes(data);
      const Writer& settings = writers()[0];
      const fs::path target = data / settings.target;

      StoppedProcess live;
      start_stopped_process(*this, settings, target, StopAt::Rename, live);
      if (HasFatalFailure()) return;
      const fs::path dead = kill_writer_at(*this, settings, target, at);
      if (HasFatalFailure()) return;

      // What the start does with the data folder before anything is read.
      remove_abandoned_temps(app_data_dir());
      EXPECT_FALSE(fs::exists(dead));
      EXPECT_TRUE(fs::exists(live.temp));
      EXPECT_EQ(list_names(data), with_lookalikes({live.temp.filename().string()}));

      live.kill_now();
      remove_abandoned_temps(app_data_dir());
      EXPECT_EQ(list_names(data), with_lookalikes({}));
    }
  }
}

// A file, or a folder, with the very name a PDF save takes next (a process id used again, as in a
// container) never makes the save fail: a dead one is removed, a live one or a folder is passed
// over and left as it is.
TEST_F(KilledWritersTest, LeftoverWithTheNameASaveTakesNeverMakesItFail) {
  enum class Leftover { Dead, Live, Folder };
  struct Case {
    std::string what;
    Leftover leftover;
    bool nfs;
    bool new_file;
  };
  std::vector<Case> cases;
  for (const bool new_file : {false, true}) {
    const std::string save = new_file ? "save as a new file" : "save over a file";
    cases.push_back({save + ", dead leftover", Leftover::Dead, false, new_file});
    cases.push_back({save + ", dead leftover where locks need write access", Leftover::Dead, true, new_file});
    cases.push_back({save + ", leftover of a live save", Leftover::Live, false, new_file});
    cases.push_back({save + ", folder of that name", Leftover::Folder, false, new_file});
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_locks_need_write_access = c.nfs;
    const fs::path folder = dir / ("case-" + std::to_string(n++));
    fs::create_directory(folder);
    const fs::path doc = folder / "doc.pdf";
    if (!c.new_file) write_bytes(doc, kOldPdf);
    const fs::path leftover =
        folder / (".zarvo-pdf-" + std::to_string(::getpid()) + "-" + std::to_string(peek_pdf_save_counter()) + ".tmp");
    OwnedFd held;
    if (c.leftover == Leftover::Folder) {
      fs::create_directory(leftover);
    } else {
      write_bytes(leftover, "leftover");
      if (c.leftover == Leftover::Live) {
        held = OwnedFd(::open(leftover.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(::syscall(SYS_flock, held.get(), LOCK_EX), 0);
      }
    }

    std::optional<std::string> failure;
    if (c.new_file) {
      ByteArg bytes;
      bytes.bytes = to_bytes(kOldPdf + "% 2\n");
      failure = save_pdf_as_new_file(doc, bytes);
    } else {
      failure = save_pdf_over_original(doc.string(), to_bytes(kOldPdf + "% 2\n"));
    }
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(read_text(doc), kOldPdf + "% 2\n");
    switch (c.leftover) {
      case Leftover::Dead:
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_EQ(list_names(folder), std::vector<std::string>{"doc.pdf"});
        break;
      case Leftover::Live:
        EXPECT_EQ(read_text(leftover), "leftover");
        EXPECT_EQ(list_names(folder), (std::vector<std::string>{leftover.filename().string(), "doc.pdf"}));
        break;
      case Leftover::Folder:
        EXPECT_TRUE(fs::is_directory(leftover));
        EXPECT_EQ(list_names(folder), (std::vector<std::string>{leftover.filename().string(), "doc.pdf"}));
        break;
    }
  }
}

}  // namespace
}  // namespace zarvo::test
