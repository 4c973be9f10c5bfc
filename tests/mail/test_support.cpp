/*
 * Gives the mail tests their footing: it runs commands in-process through the command table,
 * starts child programs and captures their output, and reads, writes and hashes files. A command's
 * result passes from call to answer as text, and without_refs then turns that text into JSON that
 * can be compared. The command table, managed states and application double are created on the
 * first call and shared by later ones, so emptying the data folder does not reset them. Helpers
 * whose own setup fails mostly throw, which keeps such failures apart from a command's error
 * result.
 */
#include "tests/mail/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "src/lib/managed_states.h"
#include "src/lib/storage.h"

extern char** environ;

namespace zarvo::mail::test {

std::filesystem::path data_dir() { return app_data_dir(); }

// Deletes the folder's children, subfolders included, but keeps the folder itself; the iterator
// throws if the folder does not exist.
void reset_data_folder() {
  const auto dir = data_dir();
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
}

CommandResult call(const std::string& name, Json args, std::vector<Bytes> blobs) {
  static CommandTable table = [] {
    CommandTable t;
    register_mail_commands(t);
    return t;
  }();
  static ManagedStates states;
  static TestApp app;
  const CommandEntry* entry = table.find(name);
  // An unknown name throws instead of returning an error result, so a misspelt command cannot pass
  // for an expected failure.
  if (!entry) throw std::logic_error("no command " + name);
  CommandCall c;
  c.name = name;
  c.window = "main";
  c.args = std::move(args);
  c.blobs = std::move(blobs);
  return run_command(*entry, c, states, app);
}

std::string answer(const CommandResult& r) {
  if (r.is_error()) return "ERROR: " + r.error;
  return r.json_dump();
}

Json without_refs(const std::string& answered) {
  if (answered.rfind("ERROR: ", 0) == 0) return answered;
  Json list = Json::parse(answered);
  for (Json& c : list) {
    // The order matters: on a non-const object, c["ref"] would insert a null member if contains
    // had not run first, and on a value such as a number it would throw.
    if (!c.is_object() || !c.contains("ref") || !c["ref"].is_string() || c["ref"].get<std::string>().empty())
      return "a contact without its ref: " + c.dump();
    c.erase("ref");
  }
  return list;
}

// Takes the program from argv[0], which must be a path because posix_spawn does not search PATH.
// Only standard input and output are piped; error output goes where the test's own goes.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input) {
  int out_pipe[2];
  int in_pipe[2];
  // Close-on-exec leaves the child just the copies made as descriptors 0 and 1. If it inherited
  // in_pipe[1], it would never see its input end.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent must now drop the child's two ends: while it held out_pipe[1], the read loop below
  // would never reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (rc != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  if (!input.empty()) {
    std::size_t off = 0;
    while (off < input.size()) {
      const ssize_t n = ::write(in_pipe[1], input.data() + off, input.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
  }
  ::close(in_pipe[1]);
  ProcessResult result;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that exits with 3 gives 3; one killed by a signal gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

Json mail_check(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", (source_dir() / "mail_check.py").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult r = run_process(argv);
  if (r.exit_code != 0) throw std::runtime_error("mail_check.py failed: " + r.out);
  return Json::parse(r.out);
}

std::filesystem::path source_dir() { return MAIL_TEST_DIR; }

std::filesystem::path make_temp_dir(const std::string& prefix) {
  std::string templ = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X characters inside templ, so the returned path is the folder really
  // created.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
  return templ;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Permission bits with the file type masked off, so a regular file's 0100600 becomes 0600. A
// failed stat gives 0; links are followed.
unsigned file_mode(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

void store_config_json(const Json& config) {
  const std::string text = config.dump();
  write_file_atomic(app_data_file("email-config.dpapi"), protect_user_data(std::vector<std::uint8_t>(text.begin(), text.end())));
}

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string sha256_hex(std::string_view bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  std::string out;
  char buf[3];
  for (unsigned char c : d) {
    // Two digits per byte keep leading zeros, 0x0a becoming "0a", so the result has 64 characters.
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

}  // namespace zarvo::mail::test
