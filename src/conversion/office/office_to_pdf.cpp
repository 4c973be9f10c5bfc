/*
 * Converts an Office document held in memory by writing it to a work folder, running the suite on
 * it there and reading the PDF back. Settings, name and content are checked before anything
 * touches the disk, so bad input costs no process start. Spreadsheets with changed page settings
 * branch off to convert_spreadsheet_with_layout once the input and profile exist; the rest take
 * the suite's own command-line conversion. Both routes share the start arguments, the child
 * environment and the output name "input.pdf".
 */
#include "src/conversion/office/office_to_pdf.h"

#include <cstring>

#include "src/conversion/file_extension.h"
#include "src/conversion/office/office_pipes.h"
#include "src/conversion/office/spreadsheet_layout.h"
#include "src/conversion/process/child_process.h"
#include "src/conversion/process/file_url.h"
#include "src/conversion/process/files.h"
#include "src/conversion/process/io_error.h"
#include "src/conversion/process/run_tool.h"
#include "src/conversion/process/work_dir.h"
#include "src/lib/file_io.h"
#include "src/lib/text_rules.h"

namespace zarvo {

namespace fs = std::filesystem;

// This has to be in the profile's "user" folder before the suite starts, as the suite reads its
// configuration from there.
const char* const kOfficeProfileSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
    "<prop oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value></prop></item>"
    "<item oor:path=\"/org.openoffice.Office.Common/Save/Document\">"
    "<prop oor:name=\"WarnAlienFormat\" oor:op=\"fuse\"><value>false</value></prop></item>"
    "</oor:items>";

namespace {

// One row ties an extension to the export filter of its document type and to the leading bytes its
// content must have.
struct OfficeKind {
  const char* extension;
  const char* filter;
  enum class Signature { Zip, Compound, CompoundOrRtf } signature;
};

constexpr OfficeKind kKinds[] = {
    {"docx", "pdf:writer_pdf_Export", OfficeKind::Signature::Zip},
    {"doc", "pdf:writer_pdf_Export", OfficeKind::Signature::CompoundOrRtf},
    {"odt", "pdf:writer_pdf_Export", OfficeKind::Signature::Zip},
    {"xlsx", "pdf:calc_pdf_Export", OfficeKind::Signature::Zip},
    {"xls", "pdf:calc_pdf_Export", OfficeKind::Signature::Compound},
    {"ods", "pdf:calc_pdf_Export", OfficeKind::Signature::Zip},
    {"pptx", "pdf:impress_pdf_Export", OfficeKind::Signature::Zip},
    {"ppt", "pdf:impress_pdf_Export", OfficeKind::Signature::Compound},
    {"odp", "pdf:impress_pdf_Export", OfficeKind::Signature::Zip},
};

// Expects an already lower-cased extension, since the comparison is exact; answers null for one
// outside the table.
const OfficeKind* kind_of(const std::string& lower_extension) {
  for (const OfficeKind& k : kKinds)
    if (lower_extension == k.extension) return &k;
  return nullptr;
}

bool starts_with(const Bytes& bytes, const void* prefix, std::size_t n) {
  // The size test comes first so that memcmp does not read past the end of a short input.
  return bytes.size() >= n && std::memcmp(bytes.data(), prefix, n) == 0;
}

// The extension chooses the expected signature, so a valid file under the wrong name is refused. A
// password-protected .docx is normally a compound file rather than a ZIP, so it fails here and
// never reaches the suite.
bool signature_matches(const OfficeKind& kind, const Bytes& bytes) {
  static const unsigned char kZip[] = {0x50, 0x4B, 0x03, 0x04};
  static const unsigned char kCompound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  switch (kind.signature) {
    case OfficeKind::Signature::Zip: return starts_with(bytes, kZip, sizeof kZip);
    case OfficeKind::Signature::Compound: return starts_with(bytes, kCompound, sizeof kCompound);
    case OfficeKind::Signature::CompoundOrRtf:
      // Word opens RTF text saved under the .doc name, so that form is accepted too; the prefix is
      // five bytes, with a single backslash.
      return starts_with(bytes, kCompound, sizeof kCompound) || starts_with(bytes, "{\\rtf", 5);
  }
  return false;
}

}  // namespace

Outcome<std::string> office_extension(const std::string& name) {
  std::optional<std::string> extension = file_extension(name);
  if (!extension || extension->size() > 15 || !kind_of(ascii_lower(*extension))) return Message{kUnsupportedOfficeFile};
  // The spelling is kept as written, for example "DOCX", so callers that look up the table or
  // compare must lower-case it themselves.
  return *extension;
}

std::string libreoffice_start_error(const std::exception& error) {
  return "Unable to start LibreOffice: " + io_error_text(error);
}

std::string office_no_pdf_error() { return "No PDF was produced. The document may be damaged or password-protected."; }

std::vector<std::string> headless_office_args(const std::string& profile_url) {
  // The private profile keeps this run apart from a suite the user has open; with a shared profile
  // a new start would be handed over to the running instance.
  return {"-env:UserInstallation=" + profile_url, "--headless", "--nologo", "--nodefault", "--norestore"};
}

std::vector<std::pair<std::string, std::string>> office_child_env(const fs::path& work_folder) {
  return {{"TMPDIR", work_folder.string()}};
}

Outcome<Bytes> convert_office_to_pdf(const fs::path& launcher, const std::string& name, const Bytes& bytes,
                                     const CancelFlag& cancel, const std::optional<ExcelSettings>& settings,
                                     const ConversionLimits& limits) {
  CancelFlag flag = cancel;  // this conversion's own share
  // The settings are checked for every kind of document, so bad words fail a .docx as well,
  // although only spreadsheets use them.
  if (settings && !excel_settings_valid(*settings)) return Message{"Invalid spreadsheet print settings"};
  Outcome<std::string> written_extension = office_extension(name);
  if (!written_extension.ok()) return Message{written_extension.message()};
  const std::string extension = ascii_lower(written_extension.value());
  // The dereference relies on office_extension having accepted the name, which it does only for
  // extensions that kind_of finds.
  const OfficeKind& kind = *kind_of(extension);
  if (bytes.empty()) return Message{"Empty Office file"};
  if (!signature_matches(kind, bytes)) return Message{"File content does not match its Office extension."};

  // The optional lets creation sit inside the try block while the folder object lives on to the
  // end of the function.
  std::optional<ConversionWorkDir> work;
  try {
    work.emplace(ConversionWorkDir::create(new_work_folder_path("zarvo-office-")));
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  const fs::path& folder = work->path();
  const fs::path profile = folder / "profile";
  try {
    fs::create_directories(profile / "user");
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  // The file gets a fixed base name, so nothing from the caller's name but the checked extension
  // reaches the path or the command line.
  const fs::path input = folder / ("input." + extension);
  try {
    write_whole_file(profile / "user/registrymodifications.xcu", std::string_view(kOfficeProfileSettings));
    write_whole_file(input, bytes);
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  // A last look before a process is started; a null flag means that the conversion cannot be
  // cancelled.
  if (flag && flag->load()) return Message{kConversionCancelled};

  // Settings that are all "source" change nothing, so such a spreadsheet takes the simpler direct
  // route below, as does a document of another type that came with settings.
  if (settings && (extension == "xlsx" || extension == "xls" || extension == "ods") &&
      needs_spreadsheet_layout(*settings))
    return convert_spreadsheet_with_layout(launcher, input, profile, folder, *settings, flag, limits);

  const std::string profile_url = path_to_file_url(profile);
  ChildCommand command;
  command.program = launcher;
  command.args = headless_office_args(profile_url);
  // The suite names its output after the input's base name: "input.docx" becomes "input.pdf" in
  // the work folder, which is the file read back below.
  command.args.insert(command.args.end(), {"--convert-to", kind.filter, "--outdir", folder.string(), input.string()});
  command.env = office_child_env(folder);
  std::optional<ChildProcess> child;
  try {
    child.emplace(ChildProcess::start(command));
  } catch (const std::exception& e) {
    return Message{libreoffice_start_error(e)};
  }
  WatchResult watched = watch_child(*child, flag, limits.office);
  // Placed ahead of the switch so that the cleanup happens however the run ended, including the
  // cases that return early.
  remove_office_pipes(profile_url);
  switch (watched.end) {
    case WatchResult::End::Cancelled: return Message{kConversionCancelled};
    case WatchResult::End::TimedOut:
      return Message{"Conversion timed out. Check whether the document is password-protected or damaged."};
    case WatchResult::End::QueryFailed: return Message{watched.query_error};
    case WatchResult::End::Exited: break;
  }
  if (!watched.status.success()) return Message{"LibreOffice could not convert this file."};

  Bytes pdf;
  try {
    // A successful exit status does not prove that a PDF was written, so a missing or unreadable
    // file gets its own message.
    pdf = read_whole_file(folder / "input.pdf");
  } catch (const std::exception&) {
    return Message{office_no_pdf_error()};
  }
  if (!looks_like_pdf(pdf)) return Message{"Invalid PDF conversion result"};
  return pdf;
}

}  // namespace zarvo
