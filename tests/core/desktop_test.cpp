// The desktop integrations: default PDF application, its settings page, and showing a result
// folder. Each case runs in a forked child, so GLib reads that case's own desktop configuration.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "src/default_pdf/pdf_handler.h"
#include "src/platform/default_app.h"
#include <glib.h>

#include "tests/core/test_support.h"

namespace zarvo::test {
namespace {

// The scripts run with a PATH that holds only this test's bin folder. The interpreter is therefore
// named by its full path, and the bodies use nothing but shell built-ins such as printf and exit.
void write_script(const fs::path& p, const std::string& body) {
  write_bytes(p, "#!/bin/sh\n" + body);
  ::chmod(p.c_str(), 0755);
}

// A handler that writes into `record` what `printf_arguments` print, then a line end that closes
// the record.
void write_recording_handler(const fs::path& handler, const fs::path& record, const std::string& printf_arguments) {
  // Two separate writes: the first replaces the record, the second appends the line end. A reader
  // that sees the line end knows the arguments are complete. The record's path is put between
  // single quotes, so it may hold spaces but no single quote.
  write_script(handler, "printf " + printf_arguments + " > '" + record.string() + "'\nprintf '\\n' >> '" +
                            record.string() + "'\n");
}

// The record a handler wrote, once it is whole (its closing line end is there), without that line
// end; "<not started>" or the part written when none is whole within 30 seconds.
std::string wait_for_record(const fs::path& p) {
  // A steady clock keeps the limit right when the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // A record that does not exist yet counts as empty text, which leads to "<not started>" if it
    // never appears.
    std::string text = fs::exists(p) ? read_text(p) : "";
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    // Looked at only after the record was read, so a record that is whole is returned even when
    // the time is already up.
    if (std::chrono::steady_clock::now() > deadline) return text.empty() ? "<not started>" : "<unfinished> " + text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class DesktopTest : public CoreTest {
 protected:
  // Builds the private desktop under dir: "data" and "config" take the entries and the defaults,
  // "bin" is the whole PATH, and "elsewhere" holds programs that PATH does not reach. "empty"
  // stands in for the system folders, because an unset XDG_DATA_DIRS would fall back to /usr/share
  // and bring in the machine's own applications.
  void SetUp() override {
    CoreTest::SetUp();
    fs::create_directories(dir / "data" / "applications");
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "elsewhere");
  }
  // The id is the file name, and it is also what a line in mimeapps.list refers to. The program
  // path goes into Exec without quotes, so it must not contain spaces. MimeType is written last,
  // which the status test relies on when it cuts the text there.
  void desktop_entry(const std::string& id, const std::string& name, const fs::path& exec, const std::string& mime,
                     const std::string& args = "%F") {
    write_bytes(dir / "data" / "applications" / id, "[Desktop Entry]\nType=Application\nName=" + name +
                                                        "\nExec=" + exec.string() + " " + args + "\nMimeType=" + mime + ";\n");
  }
  // Replaces the whole file, so defaults from an earlier call are gone. Each line passed in needs
  // its own line end, and empty text leaves a section without defaults.
  void defaults(const std::string& lines) {
    write_bytes(dir / "config" / "mimeapps.list", "[Default Applications]\n" + lines);
  }
  // Runs a command in a child that sees only this test's desktop configuration.
  std::string call_in_desktop(const std::string& name, Json args = Json::object()) {
    return run_in_child([&] {
      ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
      ::setenv("XDG_DATA_DIRS", (dir / "empty").c_str(), 1);
      ::setenv("XDG_CONFIG_DIRS", (dir / "empty").c_str(), 1);
      ::setenv("PATH", (dir / "bin").c_str(), 1);
      // Must come after the environment is set, since the desktop libraries and the program search
      // read it during the call. The variables change in the child alone, so the test process
      // keeps its own.
      CommandResult r = call(name, args);
      return r.is_error() ? "error: " + r.error : r.json_dump();
    });
  }
};

TEST(OwnPdfHandler, Rules) {
  fs::path self = platform::running_executable();
  ASSERT_FALSE(self.empty());
  struct Case {
    std::string id, exe, name;
    bool own;
  };
  // Three ways to be recognised. The exact id is enough, whatever the program. So is the running
  // executable, also when spelled with "/./". Otherwise the program name and the display name must
  // both fit, ignoring case: the rows with "PDF Viewer" and with evince each miss one of the two.
  // The id does regard case, as the last row shows.
  const Case cases[] = {
      {"zarvo-pdf.desktop", "/opt/other/viewer", "Viewer", true},
      {"x.desktop", self.string(), "Anything", true},
      {"x.desktop", self.parent_path().string() + "/./" + self.filename().string(), "", true},
      {"x.desktop", "/opt/other/ZARVO-PDF", "zarvo pdf upgrade preview", true},
      {"x.desktop", "/opt/other/zarvo-pdf", "Zarvo PDF Lab", true},
      {"x.desktop", "/opt/other/zarvo-pdf", "PDF Viewer", false},
      {"x.desktop", "/usr/bin/evince", "Zarvo PDF", false},
      {"Zarvo-pdf.desktop", "/usr/bin/evince", "Document Viewer", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_pdf_handler(c.id, c.exe, c.name, self), c.own) << c.id << " " << c.exe;
}

TEST_F(DesktopTest, DefaultPdfStatusFromMimeDefaults) {
  // The entries need programs that really exist, because GIO drops an entry whose Exec program
  // cannot be found.
  write_script(dir / "bin" / "evince", "exit 0\n");
  write_script(dir / "elsewhere" / "zarvo-pdf", "exit 0\n");
  write_script(dir / "elsewhere" / "ZARVO-PDF", "exit 0\n");
  // A link to the test program itself. Neither the id self.desktop nor the name "Test" fits, so a
  // true answer can come only from following the link to the running executable.
  fs::create_symlink(platform::running_executable(), dir / "elsewhere" / "alias");
  desktop_entry("org.gnome.Evince.desktop", "Document Viewer", dir / "bin" / "evince", "application/pdf");
  desktop_entry("zarvo-pdf.desktop", "Zarvo PDF", dir / "elsewhere" / "zarvo-pdf", "application/pdf");
  desktop_entry("self.desktop", "Test", dir / "elsewhere" / "alias", "application/pdf");
  desktop_entry("upper.desktop", "zarvo pdf upgrade preview", dir / "elsewhere" / "ZARVO-PDF", "application/pdf");
  // Same program as zarvo-pdf.desktop but another id and display name, so it must not count as the
  // application's own.
  desktop_entry("named.desktop", "PDF Tool", dir / "elsewhere" / "zarvo-pdf", "application/pdf");
  struct Case {
    std::string default_line, answer;
  };
  // With no default line, no entry claims PDFs either, and the answer is null for "unknown" and
  // not false.
  const Case cases[] = {
      {"", "{\"isDefault\":null}"},
      {"application/pdf=zarvo-pdf.desktop\n", "{\"isDefault\":true}"},
      {"application/pdf=self.desktop\n", "{\"isDefault\":true}"},
      {"application/pdf=upper.desktop\n", "{\"isDefault\":true}"},
      {"application/pdf=named.desktop\n", "{\"isDefault\":false}"},
      {"application/pdf=org.gnome.Evince.desktop\n", "{\"isDefault\":false}"},
  };
  for (const Case& c : cases) {
    // Only the chosen default may claim PDFs, so no other entry is picked as a fallback.
    for (const auto& e : fs::directory_iterator(dir / "data" / "applications")) {
      std::string text = read_text(e.path());
      // The entry's file name is looked for in the default line; for the empty line nothing
      // matches, so every entry is switched to text/x-none.
      bool chosen = c.default_line.find(e.path().filename().string()) != std::string::npos;
      auto at = text.find("MimeType=");
      // Cuts at MimeType and writes a new last line. That line starts the same way, so the next
      // case can rewrite the entry again.
      text = text.substr(0, at) + (chosen ? "MimeType=application/pdf;\n" : "MimeType=text/x-none;\n");
      write_bytes(e.path(), text);
    }
    defaults(c.default_line);
    EXPECT_EQ(call_in_desktop("pdf_default_status"), c.answer) << c.default_line;
  }
}

TEST_F(DesktopTest, DefaultAppsSettingsOpenWithTheDesktopTool) {
  // The bin folder is still empty here, so no settings tool can be found.
  EXPECT_EQ(call_in_desktop("open_pdf_default_settings"), "error: DEFAULT_PDF_SETTINGS_FAILED");
  fs::path record = dir / "settings-args";
  // The format prints a bar after each argument, so "default-apps|" proves that there was exactly
  // one. A second argument would add its own text and bar.
  write_recording_handler(dir / "bin" / "gnome-control-center", record, "'%s|' \"$@\"");
  EXPECT_EQ(call_in_desktop("open_pdf_default_settings"), "null");
  EXPECT_EQ(wait_for_record(record), "default-apps|");
}

TEST_F(DesktopTest, ResultFolderOpensTheFolderNeverTheFile) {
  // The space and the Thai letters make the path differ from its URI form, so wrong escaping on
  // the way to the handler would show.
  fs::path results = dir / "Results ไทย";
  fs::create_directories(results);
  write_bytes(results / "Report.docx", "x");
  ::mkfifo((dir / "pipe").c_str(), 0600);
  // No handler for folders yet: the launcher's error.
  std::string answer = call_in_desktop("open_result_folder", Json{{"path", (results / "Report.docx").string()}});
  // Only the start is compared, since the launcher's own text follows it.
  EXPECT_EQ(answer.rfind("error: Unable to open result folder: ", 0), 0u) << answer;

  fs::path record = dir / "opened";
  write_recording_handler(dir / "bin" / "filemanager", record, "'%s' \"$1\"");
  desktop_entry("files.desktop", "Files", dir / "bin" / "filemanager", "inode/directory", "%U");
  defaults("inode/directory=files.desktop\n");
  // A file leads to its folder, a folder to itself, and the path through ".." must arrive in its
  // plain form, because the check below compares with the plain path or its URI.
  for (const fs::path& p : {results / "Report.docx", results, results / ".." / "Results ไทย" / "Report.docx"}) {
    // Without this the wait below could return the record of the case before.
    fs::remove(record);
    EXPECT_EQ(call_in_desktop("open_result_folder", Json{{"path", p.string()}}), "null") << p;
    // The handler gets the folder itself (GIO hands a local folder over as its path or its URI).
    gchar* uri = g_filename_to_uri(results.c_str(), nullptr, nullptr);
    // The command may answer before the handler has run, so the record has to be waited for.
    std::string opened = wait_for_record(record);
    EXPECT_TRUE(opened == results.string() || opened == uri) << p << " opened " << opened;
    g_free(uri);
  }
  EXPECT_EQ(call_in_desktop("open_result_folder", Json{{"path", (dir / "gone.docx").string()}}),
            "error: Unable to find saved result: No such file or directory");
  // The pipe exists but is neither a regular file nor a folder. It is refused, although the folder
  // around it could have been opened.
  EXPECT_EQ(call_in_desktop("open_result_folder", Json{{"path", (dir / "pipe").string()}}),
            "error: Result folder unavailable");
}

}  // namespace
}  // namespace zarvo::test
