/*
 * Exports a spreadsheet with changed page settings by means of two processes: a headless suite
 * that listens on a named pipe, and a Python worker that connects to it, adjusts the page styles
 * and stores the PDF. The worker is the one being watched, as its exit status tells whether the
 * export succeeded. Once the listener runs, each path out must first see it ended and its sockets
 * removed. The caller provides the work folder, with the input and the profile already written.
 */
#include "src/conversion/office/spreadsheet_layout.h"

#include <optional>
#include <stdexcept>

#include "src/conversion/office/office_locator.h"
#include "src/conversion/office/office_pipes.h"
#include "src/conversion/office/office_to_pdf.h"
#include "src/conversion/process/child_process.h"
#include "src/conversion/process/file_url.h"
#include "src/conversion/process/files.h"
#include "src/conversion/process/io_error.h"
#include "src/conversion/process/run_tool.h"
#include "src/lib/uuid.h"

namespace zarvo {

namespace fs = std::filesystem;

std::string new_calc_pipe_name() {
  std::string name = "zarvo_calc_";
  for (char c : random_uuid())
    if (c != '-') name += c;
  return name;
}

Outcome<Bytes> convert_spreadsheet_with_layout(const fs::path& launcher, const fs::path& input, const fs::path& profile,
                                               const fs::path& work_folder, const ExcelSettings& settings,
                                               const CancelFlag& cancel, const ConversionLimits& limits) {
  if (!launcher.has_parent_path()) return Message{"Missing conversion runtime"};
  // Uses the default system paths, whatever search found the launcher, so a suite located through
  // a custom system folder may get no Python here.
  std::optional<fs::path> python = office_python_for(launcher);
  if (!python || !is_existing_file(*python)) return Message{"Spreadsheet layout component is unavailable."};

  const fs::path script = work_folder / "calc_export.py";
  try {
    write_whole_file(script, std::string_view(kCalcExportScript));
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  const std::string pipe = new_calc_pipe_name();
  const std::string profile_url = path_to_file_url(profile);

  ChildCommand listen;
  listen.program = launcher;
  listen.args = headless_office_args(profile_url);
  listen.args.push_back("--accept=pipe,name=" + pipe + ";urp;StarOffice.ServiceManager");
  listen.env = office_child_env(work_folder);
  std::optional<ChildProcess> listener;
  try {
    // Nothing else is running yet, so a failed start can return at once without any cleanup.
    listener.emplace(ChildProcess::start(listen));
  } catch (const std::exception&) {
    return Message{"Unable to start spreadsheet conversion"};
  }

  ChildCommand work;
  work.program = *python;
  // The script unpacks exactly four arguments in this order: pipe, source, target, settings. The
  // worker may start before the suite listens, because it retries the connection 600 times with
  // pauses of 0.1 seconds.
  work.args = {script.string(), pipe, input.string(), (work_folder / "input.pdf").string(),
               excel_settings_json(settings)};
  std::optional<ChildProcess> worker;
  try {
    worker.emplace(ChildProcess::start(work));
  } catch (const std::exception&) {
    // Without a worker nobody would tell the listener to shut down, so it is ended here before its
    // sockets are removed.
    kill_process_tree(*listener);
    remove_office_pipes(profile_url, {pipe});
    return Message{"Unable to start spreadsheet layout component."};
  }

  // A failure is held back instead of returned, so that the listener and its sockets are dealt
  // with first.
  std::optional<Message> failure;
  WatchResult watched = watch_child(*worker, cancel, limits.spreadsheet);
  switch (watched.end) {
    case WatchResult::End::Cancelled: failure = Message{kConversionCancelled}; break;
    case WatchResult::End::TimedOut: failure = Message{"Spreadsheet conversion timed out."}; break;
    case WatchResult::End::QueryFailed: failure = Message{"Spreadsheet conversion failed."}; break;
    case WatchResult::End::Exited:
      if (!watched.status.success())
        failure = Message{
            "Unable to apply spreadsheet print settings. Check whether the workbook is protected or damaged."};
      break;
  }
  // The worker has ended or been killed; the listener normally ends by itself once the worker has
  // shut the suite down, and is killed with its tree otherwise.
  bool listener_ended = false;
  try {
    // A single check without waiting; if it throws, the flag stays false and the listener is
    // treated as still running.
    listener_ended = listener->try_wait().has_value();
  } catch (const std::exception&) {
  }
  if (!listener_ended) kill_process_tree(*listener);
  remove_office_pipes(profile_url, {pipe});
  if (failure) return *failure;

  Bytes pdf;
  try {
    // Read only after the listener is done and the worker has reported success, so a partial file
    // from a failed run is not returned.
    pdf = read_whole_file(work_folder / "input.pdf");
  } catch (const std::exception&) {
    return Message{"No PDF was produced."};
  }
  if (!looks_like_pdf(pdf)) return Message{"Invalid PDF conversion result"};
  return pdf;
}

}  // namespace zarvo
