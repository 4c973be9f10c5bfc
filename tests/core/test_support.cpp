/*
 * Builds the private environment that the core tests run in, and the file, process and command
 * helpers they share. main makes a temporary root, keeps it in g_root and points HOME and the XDG
 * variables into it before GoogleTest starts; the path helpers and CoreTest rely on that order.
 * SetUp then clears the state left under the root, makes a folder for the one test and fills the
 * command table that call searches. Work that needs its own process goes through run_forked, which
 * brings a string back over a pipe.
 */
#include "tests/core/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "src/lib/dispatcher.h"
#include "src/lib/storage.h"

namespace zarvo::test {

namespace {
fs::path g_root;
}

fs::path test_root() { return g_root; }
fs::path downloads_dir() { return g_root / "home" / "Downloads"; }

fs::path make_temp_dir(const std::string& prefix) {
  // mkdtemp overwrites the six X characters in place, so the template must be a writable buffer.
  std::string tmpl = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  char* made = ::mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}

void write_bytes(const fs::path& p, const std::string& content) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open also leaves the stream failed, so this one check covers both opening and
  // writing.
  if (!f) throw std::runtime_error("cannot write " + p.string());
}
void write_bytes(const fs::path& p, const Bytes& content) { write_bytes(p, std::string(content.begin(), content.end())); }

std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Json byte_array(const std::string& s) {
  Json a = Json::array();
  // Going through unsigned char keeps high bytes positive: "\xff" becomes 255, not -1.
  for (unsigned char c : s) a.push_back(static_cast<unsigned>(c));
  return a;
}

std::vector<std::string> list_names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so sorting makes the result comparable.
  std::sort(out.begin(), out.end());
  return out;
}

mode_t file_mode(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return 0;
  // Drops the file type bits: 0100600 becomes 0600. A failed stat answers 0 instead.
  return st.st_mode & 07777;
}

void HeldChild::kill_now() {
  // kill treats 0 and -1 as groups of processes, so an unset pid must not reach it.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

namespace {
std::string run_forked(const std::function<void()>& prepare, const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    prepare();
    std::string out;
    try {
      out = fn();
    } catch (const std::exception& e) {
      // An exception from fn becomes text, so the child never unwinds into the parent's test code.
      out = std::string("exception: ") + e.what();
    }
    std::size_t off = 0;
    // A pipe may take only part of the text, so writing resumes at the offset.
    while (off < out.size()) {
      ssize_t w = ::write(fds[1], out.data() + off, out.size() - off);
      if (w <= 0) break;
      off += static_cast<std::size_t>(w);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  // Reading to end of file comes before waitpid; a child with more text than the pipe holds would
  // otherwise block forever.
  ssize_t r;
  while ((r = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(r));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal may leave partial text; the marker keeps it from matching an
  // expected answer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "<child failed>";
  return out;
}
}  // namespace

std::string run_with_file_size_limit(std::uint64_t limit, const std::function<std::string()>& fn) {
  return run_forked(
      [limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit covers regular files, not the pipe: with a limit of 8, the 14 bytes of "File
        // too large" still reach the parent.
        struct rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
      },
      fn);
}

std::string run_in_child(const std::function<std::string()>& fn) {
  return run_forked([] {}, fn);
}

void CoreTest::SetUp() {
  dir = make_temp_dir("zarvo-core-test-");
  // Every test starts with an empty per-user data folder and key folder.
  std::error_code ec;
  fs::remove_all(g_root / "data", ec);
  fs::remove_all(g_root / "config" / "com.mirelund.zarurozi.upgradepreview", ec);
  fs::create_directories(g_root / "data");
  fs::create_directories(downloads_dir());
  register_core_commands(table);
  register_sharing_settings_commands(table);
  register_default_pdf_commands(table);
  dlg = std::make_shared<ScriptedDialogs>();
  set_dialogs(dlg);
}

void CoreTest::TearDown() {
  // Each entry's mode is changed before the iterator steps into it, so a closed folder can be
  // entered.
  std::error_code ec;
  // Undo read-only modes so the folder can go.
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
    ::chmod(it->path().c_str(), 0755);
  fs::remove_all(dir, ec);
}

CommandResult CoreTest::call(const std::string& name, std::optional<Json> args) {
  const CommandEntry* entry = table.find(name);
  if (!entry) throw std::runtime_error("no command " + name);
  CommandCall c;
  c.name = name;
  c.window = "main";
  c.args = std::move(args);
  // Without JSON arguments the call carries an empty raw body, so one of the two forms is set.
  if (!c.args) c.raw_body = Bytes{};
  return run_command(*entry, c, states, app);
}

Json CoreTest::json_of(const CommandResult& r) {
  // EXPECT is used because a fatal ASSERT works only in functions returning void.
  EXPECT_EQ(r.kind, CommandResult::Kind::Json) << (r.is_error() ? r.error : "");
  return Json::parse(r.json_dump());
}

}  // namespace zarvo::test

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // A private desktop environment, set before any library reads it.
  zarvo::test::g_root = zarvo::test::make_temp_dir("zarvo-core-env-");
  const fs::path root = zarvo::test::g_root;
  fs::create_directories(root / "home" / "Downloads");
  fs::create_directories(root / "config");
  fs::create_directories(root / "data");
  fs::create_directories(root / "sysdata");
  fs::create_directories(root / "sysconfig");
  // Makes XDG lookups of the downloads folder agree with downloads_dir().
  zarvo::test::write_bytes(root / "config" / "user-dirs.dirs",
                           "XDG_DOWNLOAD_DIR=\"" + (root / "home" / "Downloads").string() + "\"\n");
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (root / "sysdata").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (root / "sysconfig").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(root, ec);
  return rc;
}
