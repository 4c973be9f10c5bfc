/*
 * Commands run in-process: the call helpers end in run, which finds the command in a table and
 * passes it to run_command, and answer turns the result into one comparable string. The table,
 * states and app in run live as long as the process, so reset_data_folder clears files but not
 * that state. Tests can also plant or inspect stored files directly through store_protected and
 * read_protected, without running a command.
 */
#include "tests/zip_share/share_test_support.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "src/lib/managed_states.h"
#include "src/lib/storage.h"
#include "tests/support/recording_app.h"

namespace zarvo::share::test {

fs::path make_temp_dir(const std::string& prefix) {
  std::string templ = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
  // buffer.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
  return templ;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  // An empty file sets failbit on s, not on in, and str() still returns an empty string.
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

unsigned file_mode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // The mask drops the file type: 0100600 becomes 0600. A failed stat gives 0 as well.
  return st.st_mode & 07777;
}

fs::path data_dir() { return app_data_dir(); }

void reset_data_folder() {
  for (const auto& e : fs::directory_iterator(data_dir())) fs::remove_all(e.path());
}

void store_protected(const std::string& file, const std::string& plain) {
  write_file_atomic(app_data_file(file), protect_user_data(Bytes(plain.begin(), plain.end())));
}

std::string read_protected(const std::string& file) {
  const std::string blob = read_file(app_data_file(file));
  const Bytes plain = unprotect_user_data(Bytes(blob.begin(), blob.end()));
  return std::string(plain.begin(), plain.end());
}

std::optional<fs::path> ScriptedSaveDialogs::save_file(const SaveDialogRequest& r) {
  // Recorded before the answer is chosen, so cancelled dialogs count as requests too.
  requests.push_back(r);
  if (answers.empty()) return std::nullopt;
  auto a = answers.front();
  answers.pop_front();
  return a;
}

std::shared_ptr<ScriptedSaveDialogs> install_save_dialogs() {
  auto dialogs = std::make_shared<ScriptedSaveDialogs>();
  set_dialogs(dialogs);
  return dialogs;
}

namespace {

CommandResult run(const std::string& name, Json args, std::vector<Bytes> blobs) {
  static CommandTable table = [] {
    CommandTable t;
    register_zip_share_commands(t);
    return t;
  }();
  static ManagedStates states;
  static test_support::RecordingApp app;
  const CommandEntry* entry = table.find(name);
  // Throwing keeps a mistyped command name from passing as an error the command itself returned.
  if (!entry) throw std::logic_error("no command " + name);
  CommandCall c;
  c.name = name;
  c.window = "main";
  c.args = std::move(args);
  c.blobs = std::move(blobs);
  return run_command(*entry, c, states, app);
}

}  // namespace

CommandResult call(const std::string& name, Json args) { return run(name, std::move(args), {}); }

CommandResult call_with_bytes(const std::string& name, Json args, const std::string& bytes) {
  return call_with_blob(name, std::move(args), Bytes(bytes.begin(), bytes.end()));
}

CommandResult call_with_blob(const std::string& name, Json args, Bytes bytes) {
  // The 0 is the index into blobs, so the bytes must be its first entry; an existing "bytes"
  // argument is replaced.
  args["bytes"] = Json{{"$zarvoBytes", 0}};
  std::vector<Bytes> blobs;
  blobs.push_back(std::move(bytes));
  return run(name, std::move(args), std::move(blobs));
}

std::string answer(const CommandResult& r) {
  if (r.is_error()) return "ERROR: " + r.error;
  return r.json_dump();
}

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  // Length grows in bytes: a three-byte character repeated 24 times gives 72.
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace zarvo::share::test
