// The checks of an Office conversion that answer before any process starts, and the spreadsheet
// settings record.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "src/conversion/office/excel_settings.h"
#include "src/conversion/office/office_pipes.h"
#include "src/conversion/office/office_to_pdf.h"
#include "src/conversion/process/file_url.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Checks what the conversion code answers from its arguments alone: the extension taken from a
// name, refusals that come before the launcher runs, the reading and writing of spreadsheet
// settings, and the names and removal of the suite's pipe sockets. The launcher in the conversion
// cases is a script that would leave a file named started, so the lack of that file shows that
// nothing ran. The tests share no fixture and can run in any order. The socket test works on real
// entries in /tmp.
TEST(OfficeExtension, NineKindsAnyCaseAsWritten) {
  struct Case {
    const char* name;
    const char* answer;
  } cases[] = {
      {"Report.DOCX", "DOCX"}, {"a.doc", "doc"},         {"a.odt", "odt"},       {"b.xls", "xls"},
      {"b.XlSx", "XlSx"},      {"b.ods", "ods"},         {"c.ppt", "ppt"},       {"c.pptx", "pptx"},
      {"c.odp", "odp"},        {"dir.x/notes.docx", "docx"}, {"..docx", "docx"},
      {".docx", "Unsupported Office file"},   {"docx", "Unsupported Office file"},
      {"notes.docx.", "Unsupported Office file"}, {"notes.pdf", "Unsupported Office file"},
      {"notes.docx/..", "Unsupported Office file"}, {"", "Unsupported Office file"},
      {"a.docxdocxdocxdocx", "Unsupported Office file"}, {"archive.zip", "Unsupported Office file"},
  };
  for (const Case& c : cases) {
    // Success and refusal are folded into one string, so a row holds either the extension in its
    // given letter case or the error text. The last dot decides: dir.x/notes.docx gives docx,
    // while notes.docx. ends in an empty extension and .docx has no stem before its dot.
    Outcome<std::string> r = office_extension(c.name);
    EXPECT_EQ(r.ok() ? r.value() : r.message(), c.answer) << c.name;
  }
}

TEST(OfficeProfile, SettingsFileIsTheFixedOneLine) {
  std::string text = kOfficeProfileSettings;
  // The length covers the whole text, so a character added or dropped outside the pieces searched
  // for below still fails.
  EXPECT_EQ(text.size(), 397u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">", 0), 0u);
  EXPECT_NE(text.find("<prop oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value></prop>"), std::string::npos);
  EXPECT_NE(text.find("<prop oor:name=\"WarnAlienFormat\" oor:op=\"fuse\"><value>false</value></prop>"), std::string::npos);
}

// Every check here answers before a work folder or a process exists: the launcher records any
// start.
TEST(ConvertOfficeToPdf, InputChecksAnswerBeforeAnythingStarts) {
  test::TempDir tmp;
  fs::path launcher = tmp / "program/soffice";
  fs::create_directories(launcher.parent_path());
  test::write_script(launcher, "touch '" + (tmp / "started").string() + "'\n");
  // These stubs hold only the opening bytes of each kind. A stub under a name of another kind,
  // such as zip bytes as .xls, must give the content refusal.
  const Bytes zip = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00};
  const Bytes compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00};
  const Bytes rtf = {'{', '\\', 'r', 't', 'f', '1'};
  // Each record breaks one field and keeps the other two acceptable, so a refusal can be traced to
  // that field.
  const ExcelSettings lower_a4{"a4", "source", "source"};
  const ExcelSettings bad_orientation{"A4", "Landscape", "source"};
  const ExcelSettings bad_scale{"source", "source", "fit"};
  // The rows also fix precedence: bad.name.txt has a wrong extension, no bytes and bad settings,
  // and must answer for the settings. Empty input has its own message, while three bytes already
  // count as a mismatch.
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<ExcelSettings> settings;
    const char* message;
  } cases[] = {
      {"w.docx", zip, lower_a4, "Invalid spreadsheet print settings"},  // also for a Word document
      {"s.xlsx", zip, bad_orientation, "Invalid spreadsheet print settings"},
      {"s.xlsx", zip, bad_scale, "Invalid spreadsheet print settings"},
      {"bad.name.txt", {}, lower_a4, "Invalid spreadsheet print settings"},  // settings come first
      {".docx", zip, std::nullopt, "Unsupported Office file"},
      {"notes.docx.", zip, std::nullopt, "Unsupported Office file"},
      {"empty.docx", {}, std::nullopt, "Empty Office file"},
      {"short.docx", {0x50, 0x4B, 0x03}, std::nullopt, "File content does not match its Office extension."},
      {"zip.xls", zip, std::nullopt, "File content does not match its Office extension."},
      {"rtf.xls", rtf, std::nullopt, "File content does not match its Office extension."},
      {"compound.odt", compound, std::nullopt, "File content does not match its Office extension."},
      {"text.pptx", {'h', 'e', 'l', 'l', 'o'}, std::nullopt, "File content does not match its Office extension."},
      {"short.doc", {'{', '\\', 'r', 't'}, std::nullopt, "File content does not match its Office extension."},
  };
  for (const Case& c : cases) {
    // A fresh, unset flag for each row rules out a cancel as the reason for a refusal.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    Outcome<Bytes> r = convert_office_to_pdf(launcher, c.name, c.bytes, flag, c.settings);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.message(), c.message) << c.name;
  }
  // One check after the loop is enough, because the rows share a launcher and a start by one of
  // them would leave the file.
  EXPECT_FALSE(fs::exists(tmp / "started"));
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

TEST(ConvertOfficeToPdf, CancelBeforeTheStartStartsNothing) {
  test::TempDir tmp;
  fs::path launcher = tmp / "program/soffice";
  fs::create_directories(launcher.parent_path());
  test::write_script(launcher, "touch '" + (tmp / "started").string() + "'\n");
  // The flag is already set when the call begins, and name and bytes are acceptable, so the cancel
  // is the one reason left to refuse.
  auto flag = std::make_shared<std::atomic<bool>>(true);
  Outcome<Bytes> r = convert_office_to_pdf(launcher, "a.docx", {0x50, 0x4B, 0x03, 0x04}, flag, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "Conversion cancelled");
  EXPECT_FALSE(fs::exists(tmp / "started"));
  EXPECT_TRUE(test::work_folders_left("zarvo-office-").empty());
}

// Wraps a value as the excelSettings argument of a call. The parameter is a copy that is moved in,
// so the caller's table row stays whole for its failure text.
CommandCall settings_call(Json value) {
  CommandCall call;
  call.name = "convert_office_pdf";
  call.args = Json{{"excelSettings", std::move(value)}};
  return call;
}

TEST(ExcelSettingsReader, ObjectOrArrayOfThreeStrings) {
  struct Case {
    Json value;
    // Empty means that the reader answers without settings, as for a JSON null. It is not looked
    // at in rows that have an error.
    std::optional<ExcelSettings> settings;
    const char* error;  // null: read
  } cases[] = {
      {Json{{"pageSize", "A4"}, {"orientation", "landscape"}, {"scale", "width"}, {"extra", 1}},
       ExcelSettings{"A4", "landscape", "width"}, nullptr},
      {Json::array({"Letter", "portrait", "sheet"}), ExcelSettings{"Letter", "portrait", "sheet"}, nullptr},
      {Json{{"pageSize", "anything"}, {"orientation", "x"}, {"scale", "y"}}, ExcelSettings{"anything", "x", "y"},
       nullptr},  // the words are checked by the conversion, not the reader
      {nullptr, std::nullopt, nullptr},
      {Json{{"pageSize", "A4"}, {"orientation", "landscape"}}, std::nullopt, "missing field `scale`"},
      {Json{{"pageSize", 4}, {"orientation", "landscape"}, {"scale", "width"}}, std::nullopt,
       "invalid type: integer `4`, expected a string"},
      {Json::array({"A4", "landscape"}), std::nullopt, "invalid length 2, expected struct ExcelSettings with 3 elements"},
      {Json("A4"), std::nullopt, "invalid type: string \"A4\", expected struct ExcelSettings"},
  };
  for (Case& c : cases) {
    CommandCall call = settings_call(c.value);
    Args args(call);
    if (c.error) {
      try {
        read_excel_settings(args, "excelSettings");
        // Reached only when the reader returns, since a throw leaves the block before this line.
        ADD_FAILURE() << c.value.dump();
      } catch (const ArgError& e) {
        // The expected texts do not name the argument, so the key is what ties the error to it.
        EXPECT_EQ(e.key, "excelSettings");
        EXPECT_EQ(std::string(e.what()), c.error);
      }
      continue;
    }
    std::optional<ExcelSettings> read = read_excel_settings(args, "excelSettings");
    // Past this assert both optionals are set or both are empty, which makes the access to
    // c.settings below valid.
    ASSERT_EQ(read.has_value(), c.settings.has_value()) << c.value.dump();
    if (read) {
      EXPECT_EQ(read->page_size, c.settings->page_size);
      EXPECT_EQ(read->orientation, c.settings->orientation);
      EXPECT_EQ(read->scale, c.settings->scale);
    }
  }
  // An argument that is missing altogether must read like a JSON null: no settings and no error.
  CommandCall absent;
  absent.name = "convert_office_pdf";
  absent.args = Json::object();
  Args args(absent);
  EXPECT_EQ(read_excel_settings(args, "excelSettings"), std::nullopt);
}

TEST(ExcelSettingsRecord, LayoutNeedAndWorkerJson) {
  // Three times source asks for no change; one other word in any field is enough to need the
  // layout step.
  EXPECT_FALSE(needs_spreadsheet_layout({"source", "source", "source"}));
  EXPECT_TRUE(needs_spreadsheet_layout({"source", "source", "width"}));
  EXPECT_TRUE(needs_spreadsheet_layout({"A4", "source", "source"}));
  EXPECT_TRUE(needs_spreadsheet_layout({"source", "portrait", "source"}));
  EXPECT_EQ(excel_settings_json({"A4", "landscape", "width"}),
            "{\"pageSize\":\"A4\",\"orientation\":\"landscape\",\"scale\":\"width\"}");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(OfficePipes, InstancePipeNameAsTheSuiteWritesIt) {
  // Names read from the sockets that LibreOffice 7.4 made for these user installations; the second
  // digest has a byte below 0x10, which the suite writes with one digit.
  EXPECT_EQ(office_instance_pipe_name("file:///tmp/lotest/prof2"), "SingleOfficeIPC_27bec427398cc253e59ef6b326de9dfc");
  // This digest has 31 characters where the one above has 32. Writing each byte with two digits
  // would fail here.
  EXPECT_EQ(office_instance_pipe_name("file:///tmp/zarvo-pipe-probe-1/profile"),
            "SingleOfficeIPC_8d542e4be0889a44ba6762563f7e2ed");
}

TEST(OfficePipes, RemovesOnlyThisUsersSocketsOfThoseNames) {
  test::TempDir tmp;
  const std::string url = path_to_file_url(tmp / "profile");
  const std::string prefix = "/tmp/OSL_PIPE_" + std::to_string(::geteuid()) + "_";
  const std::string instance = prefix + office_instance_pipe_name(url);
  // The process id keeps test programs that run at the same time from taking each other's names.
  const std::string listener = prefix + "zarvo_calc_test_" + std::to_string(::getpid());
  const std::string regular = prefix + "zarvo_calc_file_" + std::to_string(::getpid());
  for (const std::string& path : {instance, listener}) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // bind creates the socket's entry in /tmp and close does not remove it, so each path stays
    // behind as a leftover to clear.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd);
  }
  test::write_text(regular, "not a socket");
  // The regular file is asked for by name just like the listener socket, so it can survive only
  // because of its type.
  remove_office_pipes(url, {"zarvo_calc_test_" + std::to_string(::getpid()), "zarvo_calc_file_" + std::to_string(::getpid())});
  EXPECT_FALSE(fs::exists(fs::symlink_status(instance)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(listener)));
  EXPECT_TRUE(fs::exists(regular));  // only sockets are removed
  // This file lies in /tmp and not in the TempDir, so the test has to delete it.
  fs::remove(regular);
}

}  // namespace
}  // namespace zarvo
