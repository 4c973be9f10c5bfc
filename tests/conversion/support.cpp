/*
 * Provides what the conversion tests share: temporary folders, text and script files, a view of
 * running processes, small PDFs and a way to call command handlers. The process helpers read /proc
 * afresh on every call and keep no state, so tests poll them until a process has appeared or gone.
 * A process or file that does not exist gives an empty or zero answer instead of an exception,
 * which is what makes that polling simple. Writing files, making temporary folders and starting
 * pdfinfo do throw, so a broken setup does not pass unnoticed.
 */
#include "tests/conversion/support.h"

#include "tests/support/recording_app.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zarvo::test {

TempDir::TempDir() {
  // mkdtemp() replaces the six X characters in place, so it needs a writable string that ends with
  // them.
  std::string pattern = (fs::temp_directory_path() / "zarvo-conversion-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as empty text, so callers can wait for a file and for its
// content with one test. Reading to the end also suits /proc files, which report a size of 0.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_script(const fs::path& path, const std::string& body) {
  write_text(path, "#!/bin/sh\n" + body);
  // The execute bits are needed because the tests start these files directly as programs.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

Bytes file_bytes(const fs::path& path) {
  std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

// A line counts only once its newline has been read: "a\nb" gives just "a", while empty lines are
// kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return out;
}

CancelFlag new_flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }

namespace {

// State letter and process group from /proc/PID/stat; state 0 when the process does not exist.
std::pair<char, pid_t> stat_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {0, 0};
  // The command name may contain parentheses and spaces, so the last closing parenthesis marks its
  // end; the state letter follows one space later.
  auto close = line.rfind(')');
  if (close == std::string::npos) return {0, 0};
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  pid_t ppid = 0, pgrp = 0;
  rest >> state >> ppid >> pgrp;
  return {state, pgrp};
}

std::vector<pid_t> all_pids() {
  std::vector<pid_t> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long n = std::strtol(e->d_name, &end, 10);
    // Only entries that are numbers throughout are processes; a name such as "self" stops the
    // conversion at its first letter.
    if (end && *end == '\0' && n > 0) out.push_back(static_cast<pid_t>(n));
  }
  ::closedir(dir);
  return out;
}

}  // namespace

bool process_alive(pid_t pid) {
  char state = stat_of(pid).first;
  // A zombie (Z) has already ended and merely waits to be reaped, so it counts as not alive.
  // Without this, a killed process would seem to run until its parent collected it.
  return state != 0 && state != 'Z' && state != 'X';
}

pid_t process_group_of(pid_t pid) { return stat_of(pid).second; }

std::vector<pid_t> live_processes_in_group(pid_t pgid) {
  std::vector<pid_t> out;
  for (pid_t pid : all_pids()) {
    auto [state, group] = stat_of(pid);
    if (group == pgid && state != 0 && state != 'Z' && state != 'X') out.push_back(pid);
  }
  return out;
}

// The kernel ends each argument with a zero byte, so empty arguments are kept. A zombie or a
// missing process gives an empty list.
std::vector<std::string> process_args(pid_t pid) {
  std::string raw = read_text("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> out;
  std::string current;
  for (char c : raw) {
    if (c == '\0') {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return out;
}

std::vector<pid_t> live_processes_with_cmdline(const std::string& fragment) {
  std::vector<pid_t> out;
  for (pid_t pid : all_pids()) {
    // The test program skips itself, as its own arguments could contain the fragment too.
    if (pid == ::getpid() || !process_alive(pid)) continue;
    for (const std::string& arg : process_args(pid)) {
      if (arg.find(fragment) != std::string::npos) {
        out.push_back(pid);
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> work_folders_left(const std::string& prefix) {
  // The pid limits the search to folders of this process, so test programs running in parallel do
  // not disturb each other. The closing hyphen keeps pid 12 from matching folders of pid 123.
  std::string start = prefix + std::to_string(::getpid()) + "-";
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind(start, 0) == 0) out.push_back(name);
  }
  return out;
}

PdfInfo pdf_info(const Bytes& pdf) {
  TempDir dir;
  fs::path file = dir / "probe.pdf";
  write_text(file, std::string(pdf.begin(), pdf.end()));
  // The page range makes pdfinfo print a size line for every page instead of one for the document.
  std::string command = "pdfinfo -f 1 -l 100000 '" + file.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run pdfinfo");
  PdfInfo info;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    int n = 0;
    double w = 0, h = 0;
    // A space in a sscanf pattern matches any run of blanks, so the column padding does not
    // matter. The "Pages:" line cannot match the second pattern, which wants a number after
    // "Page".
    if (std::sscanf(line, "Pages: %d", &n) == 1) info.pages = n;
    if (std::sscanf(line, "Page %d size: %lf x %lf", &n, &w, &h) == 3) info.page_sizes.emplace_back(w, h);
  }
  ::pclose(pipe);
  return info;
}

// The text goes into a PDF string unescaped, so callers must pass text without backslashes or
// unbalanced parentheses.
Bytes minimal_pdf(const std::string& text) {
  std::string content = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The cross-reference table needs the byte position of each object, so it is noted before the
    // object is appended. The header is 9 bytes long, which puts object 1 at offset 9.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  // The count is one more than the objects because entry 0, the head of the free list, is part of
  // the table: 5 objects give 6 entries.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    // The format requires entries of exactly 20 bytes, hence the padding to ten digits and the
    // blank before the newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return Bytes(pdf.begin(), pdf.end());
}

fs::path fixture_dir() { return ZARVO_CONVERSION_FIXTURES; }


CommandHarness::CommandHarness() : app_(std::make_unique<test_support::RecordingApp>()) {}

// The call is filled in completely before the argument reader is built from it. Every call on one
// harness gets the same app, so what an earlier command did to it is still there for the next.
CommandResult CommandHarness::call(const CommandHandler& handler, const std::string& name, Json args) {
  CommandCall call;
  call.name = name;
  call.window = "main";
  call.args = std::move(args);
  Args reader(call);
  CommandContext ctx{call, reader, *app_, states_};
  return handler(ctx);
}

}  // namespace zarvo::test
