// A save whose process dies mid-write leaves its hidden temporary file only until the next save into
// that folder; the temporary file of a save that is still running is never removed.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/lib/pdf_files.h"
#include "src/lib/pdf_save_temp.h"
#include "tests/core/test_support.h"

namespace zarvo::test {
namespace {

const std::string kOld = "%PDF-1.7\n% old\n%%EOF\n";

int g_report_fd = -1;

// Runs inside the child's write: tells the parent the save is under way, then waits to be killed.
void report_and_wait(int) {
  const char c = 'w';
  (void)!::write(g_report_fd, &c, 1);
  for (;;) ::pause();
}

// A child process caught in the middle of a real save: its temporary file exists and is partly
// written.
struct SaveInFlight : HeldChild {
  fs::path temp;  // the child's temporary file
};

// Forks a child that saves `size` bytes over `target` with save_pdf_over_original. Its files may
// grow to 4 KiB only, so the write raises SIGXFSZ inside the save; the handler reports and waits.
// Answers once the child has reported (or died).
void start_save_in_flight(const fs::path& target, std::size_t size, SaveInFlight& out) {
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const std::uint64_t counter = peek_pdf_save_counter();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    g_report_fd = report[1];
    struct sigaction sa {};
    sa.sa_handler = report_and_wait;
    ::sigaction(SIGXFSZ, &sa, nullptr);
    struct rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Bytes bytes(size, 'x');
    std::copy(kOld.begin(), kOld.begin() + 5, bytes.begin());
    save_pdf_over_original(target.string(), bytes);
    ::_exit(3);  // the save finished: the limit did not stop it
  }
  ::close(report[1]);
  out.pid = pid;
  out.temp = target.parent_path() /
             (".zarvo-pdf-" + std::to_string(pid) + "-" + std::to_string(counter) + ".tmp");
  char c = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &c, 1);  // the report, or the end of the pipe when the child died
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  ASSERT_EQ(n, 1) << "the child ended without reaching the middle of its save";
}

class KilledSaveTest : public CoreTest {};

TEST_F(KilledSaveTest, NextSaveRemovesTemporariesOfDeadSavesOnly) {
  const fs::path doc = dir / "doc.pdf";
  const fs::path other = dir / "other.pdf";
  write_bytes(doc, kOld);
  write_bytes(other, kOld);

  // One save stays in flight in another process; a second one into the same folder (which leaves
  // the first one's temporary file alone) is killed in the middle of its write.
  SaveInFlight live, killed;
  start_save_in_flight(other, 1 << 20, live);
  ASSERT_TRUE(fs::exists(live.temp));
  start_save_in_flight(doc, 1 << 20, killed);
  ASSERT_TRUE(fs::exists(killed.temp));
  EXPECT_TRUE(fs::exists(live.temp));
  killed.kill_now();
  // The target is still the whole old file; the dead save's temporary file is left over.
  EXPECT_EQ(read_text(doc), kOld);
  ASSERT_TRUE(fs::exists(killed.temp));

  // Names that only resemble a save temporary, and a folder with such a name, are not touched.
  const std::vector<std::string> lookalikes = {".zarvo-pdf-12-x.tmp", ".zarvo-pdf-12-3.tmp.bak",
                                               "zarvo-pdf-12-3.tmp", ".zarvo-pdf--3.tmp",
                                               ".zarvo-pdf-12.tmp", ".zarvo-12-3.tmp"};
  for (const std::string& name : lookalikes) write_bytes(dir / name, "keep");
  fs::create_directory(dir / ".zarvo-pdf-77-7.tmp");

  struct Case {
    std::string what;
    std::function<std::optional<std::string>()> save;
    bool live_alive;
  };
  const Case cases[] = {
      {"save over a file", [&] { return save_pdf_over_original(doc.string(), to_bytes(kOld + "% 2\n")); }, true},
      {"save as a new file",
       [&] {
         ByteArg b;
         b.bytes = to_bytes(kOld);
         return save_pdf_as_new_file(dir / "new.pdf", b);
       },
       false},
  };
  for (const Case& c : cases) {
    if (!c.live_alive) live.kill_now();
    EXPECT_EQ(c.save(), std::nullopt) << c.what;
    EXPECT_FALSE(fs::exists(killed.temp)) << c.what;
    // A running save's temporary file stays until its process is gone.
    EXPECT_EQ(fs::exists(live.temp), c.live_alive) << c.what;
    for (const std::string& name : lookalikes) EXPECT_TRUE(fs::exists(dir / name)) << c.what << ": " << name;
    EXPECT_TRUE(fs::is_directory(dir / ".zarvo-pdf-77-7.tmp")) << c.what;
  }
  EXPECT_EQ(read_text(doc), kOld + "% 2\n");
  EXPECT_EQ(read_text(other), kOld);
  EXPECT_EQ(read_text(dir / "new.pdf"), kOld);
}

}  // namespace
}  // namespace zarvo::test
