/*
 * Turns PDF bytes into PDF/A-2b with two child processes run one after the other: the office suite
 * rewrites the PDF, then the validator judges the result. convert_pdf_to_pdfa writes the input to
 * a work folder, which also takes the suite's profile and output and the validator's report and
 * log. validate_pdfa_2b runs the validator and hands its report to report_passes; the converted
 * bytes are read back only after that has passed. Both runs watch the same cancel flag, each under
 * its own time limit.
 */
#include "src/conversion/pdfa/pdfa_convert.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "src/conversion/office/office_pipes.h"
#include "src/conversion/office/office_to_pdf.h"
#include "src/conversion/process/child_process.h"
#include "src/conversion/process/file_url.h"
#include "src/conversion/process/files.h"
#include "src/conversion/process/io_error.h"
#include "src/conversion/process/run_tool.h"
#include "src/conversion/process/work_dir.h"
#include "src/lib/file_io.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor on the early returns. Code that closes it by hand must set fd back to -1,
// or the number is closed twice.
struct OutputFile {
  int fd = -1;
  ~OutputFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Anything already at the path is an error (EEXIST), so the folder is known to be new, and open to
// its owner alone.
void make_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) throw std::system_error(errno, std::system_category());
}

// A Java runtime that is killed leaves its performance-data file ("/tmp/hsperfdata_" + user name,
// then the process id) behind.
void remove_java_perf_file(pid_t pid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return;
  std::string path = std::string("/tmp/hsperfdata_") + found->pw_name + "/" + std::to_string(pid);
  struct stat st{};
  // lstat looks at a link itself instead of its target. Only a regular file owned by the effective
  // user is removed, since /tmp is shared with other users.
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
}

// Answers no text both when reading fails and when the bytes are not UTF-8; `error` is set in just
// these two cases.
std::optional<std::string> read_text(const fs::path& path, std::string& error) {
  Bytes bytes;
  try {
    bytes = read_whole_file(path);
  } catch (const std::exception& e) {
    error = io_error_text(e);
    return std::nullopt;
  }
  std::string text(bytes.begin(), bytes.end());
  if (!is_valid_utf8(text)) {
    error = "stream did not contain valid UTF-8";
    return std::nullopt;
  }
  return text;
}

}  // namespace

bool has_compliant_flag(std::string_view text) { return text.find("isCompliant=\"true\"") != std::string_view::npos; }

// Narrows the text to the first element's opening tag before looking for the flag. From
// `<validationReport isCompliant="false"><a isCompliant="true">` only ` isCompliant="false"` is
// left, so the report fails. No such element at all fails too.
bool report_passes(std::string_view report) {
  static constexpr std::string_view kElement = "<validationReport";
  auto first = report.find(kElement);
  if (first == std::string_view::npos) return false;
  std::string_view rest = report.substr(first + kElement.size());
  auto next = rest.find(kElement);
  if (next != std::string_view::npos) rest = rest.substr(0, next);
  auto close = rest.find('>');
  if (close != std::string_view::npos) rest = rest.substr(0, close);
  return has_compliant_flag(rest);
}

Status validate_pdfa_2b(const fs::path& java_path, const fs::path& jar_path, const fs::path& pdf,
                        const fs::path& work_folder, const CancelFlag& cancel, const ConversionLimits& limits) {
  const fs::path report_path = work_folder / "validation.xml";
  OutputFile report, log;
  // O_TRUNC empties a report left by an earlier run, so an old verdict cannot be read as this
  // one's. O_CLOEXEC keeps the descriptor out of programs that other threads start.
  report.fd = ::open(report_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (report.fd < 0) return Message{last_os_error_text()};
  log.fd = ::open((work_folder / "validation.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                  0600);
  if (log.fd < 0) return Message{last_os_error_text()};

  const std::string work = work_folder.string();
  ChildCommand command;
  command.program = java_path;
  // Points Java's home and temporary folders at the work folder, so files the validator puts there
  // stay out of the user's own folders.
  command.args = {"-Duser.home=" + work,
                  "-Djava.io.tmpdir=" + work,
                  "-Dfile.encoding=UTF8",
                  "-cp",
                  jar_path.string(),
                  "org.verapdf.apps.GreenfieldCliWrapper",
                  "--format",
                  "xml",
                  "--flavour",
                  "2b",
                  pdf.string()};
  command.stdout_fd = report.fd;
  command.stderr_fd = log.fd;
  std::optional<ChildProcess> child;
  try {
    child.emplace(ChildProcess::start(command));
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  ::close(report.fd);
  // The child has its own copies by now. The -1 stops the destructor from closing a number that
  // another thread may have been given since.
  report.fd = -1;
  ::close(log.fd);
  log.fd = -1;
  const pid_t pid = child->pid();
  // Watched here directly because run_child_with_deadline does not give out the process id, which
  // names the performance-data file to remove after a kill.
  WatchResult watched = watch_child(*child, cancel, limits.pdfa_validator);
  switch (watched.end) {
    case WatchResult::End::Cancelled: remove_java_perf_file(pid); return Message{kConversionCancelled};
    case WatchResult::End::TimedOut: remove_java_perf_file(pid); return Message{kToolTimedOut};
    case WatchResult::End::QueryFailed: remove_java_perf_file(pid); return Message{watched.query_error};
    case WatchResult::End::Exited: break;
  }
  // Empty when a signal ended the validator. An empty optional is unequal to 0, so that counts as
  // a failed run as well.
  const std::optional<int> code = watched.status.code;
  // Any exit code but 0 is a failed run, also the 1 the validator gives a file that is not compliant.
  if (code != 0) return Message{kToolFailed};
  std::string error;
  std::optional<std::string> text = read_text(report_path, error);
  if (!text) return Message{error};
  if (!report_passes(*text)) return Message{kPdfaNotCompliant};
  return success();
}

Outcome<Bytes> convert_pdf_to_pdfa(const fs::path& soffice_path, const fs::path& java_path, const fs::path& jar_path,
                                   Bytes bytes, CancelFlag cancel, const ConversionLimits& limits) {
  if (!looks_like_pdf(bytes)) return Message{"Invalid PDF input"};
  std::optional<ConversionWorkDir> work;
  try {
    work.emplace(ConversionWorkDir::create(new_work_folder_path("zarvo-pdfa-")));
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  const fs::path& folder = work->path();
  // The suite names its result after the input, "input.pdf" again, so a folder of its own keeps it
  // from falling on the input file.
  const fs::path out = folder / "out";
  const fs::path profile = folder / "profile";
  const fs::path input = folder / "input.pdf";
  try {
    make_folder(out);
    make_folder(profile);
    write_whole_file(input, bytes);
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  Bytes().swap(bytes);  // the copy on disk is all the suite needs

  const std::string profile_url = path_to_file_url(profile);
  ChildCommand command;
  command.program = soffice_path;
  command.args = headless_office_args(profile_url);
  command.args.insert(command.args.end(),
                      {"--infilter=draw_pdf_import", "--convert-to", kPdfaExportFilter, "--outdir", out.string(), input.string()});
  command.env = office_child_env(folder);
  Status converted = run_tool_with_deadline(command, cancel, limits.pdfa_office);
  // Done before the result is looked at, so a failed, cancelled or timed-out run has its pipes
  // removed too.
  remove_office_pipes(profile_url);
  if (!converted.ok()) return Message{converted.message()};

  const fs::path output = out / "input.pdf";
  // An exit code of 0 is not taken as proof that a file was written.
  if (!is_existing_file(output)) return Message{"No PDF/A was produced."};
  Status valid = validate_pdfa_2b(java_path, jar_path, output, folder, cancel, limits);
  if (!valid.ok()) return Message{valid.message()};

  Bytes pdfa;
  try {
    pdfa = read_whole_file(output);
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  if (!looks_like_pdf(pdfa)) return Message{"Invalid PDF/A output"};
  return pdfa;
}

}  // namespace zarvo
