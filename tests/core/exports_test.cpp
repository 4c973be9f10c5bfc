// office_package_matches_name on real Office files, and save_export_as.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "src/lib/office_package.h"
#include "tests/core/test_support.h"

extern char** environ;

namespace zarvo::test {
namespace {

// Just the zip signature and two part names, 48 bytes in all. The check looks for these marks and
// does not unpack anything, so no real archive is needed.
const std::string kDocx = std::string("PK\x03\x04", 4) + "[Content_Types].xml....word/document.xml....";

// Runs LibreOffice headless with a private profile and HOME; kills its whole process group after
// two minutes. Answers true when it ended with exit code 0.
bool run_soffice(const fs::path& work, const std::vector<std::string>& args) {
  std::vector<std::string> argv_s = {"soffice", "-env:UserInstallation=file://" + (work / "profile").string(),
                                     "--headless", "--norestore", "--nologo"};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of argv_s, so it must be complete before this loop and stay
  // unchanged until the spawn: adding to it could move the strings. The same holds for env_s
  // below.
  for (auto& a : argv_s) argv.push_back(a.data());
  // The list has to end with a null pointer, as the spawn call gets no count.
  argv.push_back(nullptr);
  // This is the child's whole environment; nothing is inherited, so the user's own settings stay
  // out of the conversion.
  std::vector<std::string> env_s = {"HOME=" + work.string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's pid. That is why killpg(pid) reaches the
  // helper processes of the office suite but not the test itself.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid;
  // The error number is the return value, and pid is filled in only when it is 0.
  int rc = posix_spawnp(&pid, "soffice", nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  // With WNOHANG the call gives 0 while the child still runs, so the loop can watch the deadline
  // between polls.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::killpg(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // Before this the group was killed and the child waited for, so no zombie is left behind.
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::killpg(pid, SIGKILL);  // leftovers of the office suite
  // A child ended by a signal has no exit code, hence the test with WIFEXITED first.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ExportsTest : public CoreTest {};

TEST(OfficePackage, MatchesTheKindByPartName) {
  const std::string zip = std::string("PK\x03\x04", 4);
  struct Case {
    std::string name, bytes;
    bool match;
  };
  // The extension, in either case, selects the part name to look for; the bytes must start with
  // the zip signature and hold that part name somewhere. The part name regards case, so
  // "PPT/PRESENTATION.XML" fails. ".docx" has an extension and passes, while "docx" without a dot
  // does not. The old "doc", and "odt" and "zip", fail with any content.
  const Case cases[] = {
      {"Report.DOCX", zip + "word/document.xml", true},
      {"Report.docx", zip + "xl/workbook.xml", false},
      {"Book.xlsx", zip + "..xl/workbook.xml", true},
      {"Deck.pptx", zip + "ppt/presentation.xml", true},
      {"Deck.pptx", zip + "PPT/PRESENTATION.XML", false},
      {"Report.doc", zip + "word/document.xml", false},
      {"Report.odt", zip + "word/document.xml", false},
      {"Report.zip", zip + "word/document.xml", false},
      {"Report.docx", "word/document.xml", false},
      {".docx", zip + "word/document.xml", true},
      {"docx", zip + "word/document.xml", false},
      {"", zip + "word/document.xml", false},
      {"a.docx", zip, false},
  };
  for (const Case& c : cases) EXPECT_EQ(office_package_matches_name(c.name, to_bytes(c.bytes)), c.match) << c.name;
}

TEST_F(ExportsTest, RealOfficeFilesMatchTheirKindAndRenamedOnesDoNot) {
  fs::path work = dir / "office";
  fs::create_directories(work / "out");
  write_bytes(work / "letter.txt", "Dear reader,\nthis is a test letter.\n");
  write_bytes(work / "table.csv", "Name,Amount\nA,1\nB,2\n");
  // A presentation as one flat XML file, so the slide source can be written as plain text without
  // building an archive.
  write_bytes(work / "slides.fodp",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
              "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
              "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
              "<office:body><office:presentation><draw:page draw:name=\"p1\">"
              "<draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"10cm\" svg:height=\"3cm\"><draw:text-box>"
              "<text:p>Quarterly slide</text:p></draw:text-box></draw:frame>"
              "</draw:page></office:presentation></office:body></office:document>\n");
  struct Kind {
    std::string source, format, output;
  };
  // The format is both the conversion target and the new extension; LibreOffice names its result
  // after the source, so letter.txt becomes letter.docx.
  const Kind kinds[] = {
      {"letter.txt", "docx", "letter.docx"},
      {"table.csv", "xlsx", "table.xlsx"},
      {"slides.fodp", "pptx", "slides.pptx"},
  };
  std::map<std::string, Bytes> made;
  for (const Kind& k : kinds) {
    // Making the fixtures: a fresh office profile now and then aborts at start-up while other
    // suites start theirs, so the suite gets a second and third chance with a new profile.
    bool made_it = false;
    for (int attempt = 0; attempt < 3 && !made_it; ++attempt) {
      // An aborted start may leave a half-made profile, so each attempt begins without one.
      fs::remove_all(work / "profile");
      made_it = run_soffice(work, {"--convert-to", k.format, "--outdir", (work / "out").string(), (work / k.source).string()});
    }
    // Stops the test, because the file read next would be missing.
    ASSERT_TRUE(made_it) << "LibreOffice could not make " << k.output;
    std::string bytes = read_text(work / "out" / k.output);
    ASSERT_GT(bytes.size(), 100u) << k.output;
    made[k.format] = to_bytes(bytes);
  }
  // Each of the three files is tried under its own name in both cases, under the two other kinds
  // and as a zip, so the three kinds are told apart in all six wrong pairings.
  for (const auto& [format, bytes] : made) {
    EXPECT_TRUE(office_package_matches_name("export." + format, bytes)) << format;
    std::string upper = format;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can have.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(office_package_matches_name("EXPORT." + upper, bytes)) << format;
    // The same bytes under another kind's name, or an unrelated name, fail.
    for (const auto& [other, unused] : made) {
      if (other != format) {
        EXPECT_FALSE(office_package_matches_name("export." + other, bytes)) << format << " as " << other;
      }
    }
    EXPECT_FALSE(office_package_matches_name("export.zip", bytes));
  }
  // A real export goes through save_export_as.
  dlg->save_answers.push_back(dir / "Saved.xlsx");
  // The spreadsheet is handed over as a JSON list of numbers and must come back from disk byte for
  // byte.
  CommandResult r = call("save_export_as", Json{{"suggestedName", "Book.xlsx"}, {"bytes", Json(made["xlsx"])}});
  EXPECT_EQ(json_of(r), (dir / "Saved.xlsx").string());
  EXPECT_EQ(to_bytes(read_text(dir / "Saved.xlsx")), made["xlsx"]);
}

TEST_F(ExportsTest, ContentIsCheckedBeforeTheDialog) {
  const std::string xlsx = std::string("PK\x03\x04", 4) + "xl/workbook.xml";
  struct Case {
    std::string name, bytes;
  };
  // Book.xlsx with Word content and Book.docx with spreadsheet content fail by the mismatch of
  // name and part. The PDF and the PNG are no Office files at all. The others have valid content
  // but a bad name: a separator, a trailing space or dot, or a control character.
  const Case cases[] = {
      {"Book.xlsx", kDocx},     {"Report.pdf", "%PDF-1.7"}, {"a/Report.docx", kDocx}, {"Report.docx ", kDocx},
      {"Report.docx.", kDocx},  {"Re\x01port.docx", kDocx}, {"Report.png", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"Book.docx", xlsx},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call("save_export_as", Json{{"suggestedName", c.name}, {"bytes", byte_array(c.bytes)}}).error,
              "Invalid Office output")
        << c.name;
  // No request was recorded, so each refusal came before the user would have been asked for a
  // place.
  EXPECT_TRUE(dlg->save_requests.empty());
}

TEST_F(ExportsTest, SaveKeepsTheExportExtensionAndReplacesSafely) {
  // Upper-case extension: filter and forced extension use it as written.
  dlg->save_answers.push_back(dir / "Report.txt");
  // The user's choice ends in ".txt", but the extension of the suggested name wins: the file
  // becomes Report.DOCX.
  CommandResult r = call("save_export_as", Json{{"suggestedName", "Report.DOCX"}, {"bytes", byte_array(kDocx)}});
  EXPECT_EQ(json_of(r), (dir / "Report.DOCX").string());
  EXPECT_EQ(read_text(dir / "Report.DOCX"), kDocx);
  // A reference into the recorded requests. It is read before the next command, which may add a
  // request and make it invalid.
  const SaveDialogRequest& req = dlg->save_requests.back();
  EXPECT_EQ(req.default_name, "Report.DOCX");
  EXPECT_EQ(req.start_folder, downloads_dir());
  ASSERT_EQ(req.filters.size(), 1u);
  EXPECT_EQ(req.filters[0].name, "Office document");
  EXPECT_EQ(req.filters[0].extensions, std::vector<std::string>{"DOCX"});
  EXPECT_FALSE(fs::exists(dir / "Report.txt"));

  // Cancel answers null.
  EXPECT_EQ(json_of(call("save_export_as", Json{{"suggestedName", "a.docx"}, {"bytes", byte_array(kDocx)}})), nullptr);

  // A protected document is not replaced.
  dlg->save_answers.push_back(dir / "report.docx");
  // "report.docx" and the protected "Report.DOCX" differ only in case. They could be two files on
  // Linux, yet the choice is refused, so the comparison ignores case.
  EXPECT_EQ(call("save_export_as", Json{{"suggestedName", "a.docx"}, {"bytes", byte_array(kDocx)}, {"protectedPaths", Json{(dir / "Report.DOCX").string()}}}).error,
            "Choose a different output file. Merge cannot overwrite an input PDF.");

  // Replacing keeps the mode; a failed write leaves the old document whole and no temporary file.
  ::chmod((dir / "Report.DOCX").c_str(), 0640);
  // Differs from the first version, so the check can tell a replaced file from an untouched one.
  const std::string second = kDocx + "second version";
  dlg->save_answers.push_back(dir / "Report.DOCX");
  EXPECT_FALSE(call("save_export_as", Json{{"suggestedName", "a.DOCX"}, {"bytes", byte_array(second)}}).is_error());
  EXPECT_EQ(read_text(dir / "Report.DOCX"), second);
  EXPECT_EQ(file_mode(dir / "Report.DOCX"), 0640u);
  // The limit of 16 bytes is well below the 48 of kDocx, so the write must fail partway.
  std::string outcome = run_with_file_size_limit(16, [&] {
    dlg->save_answers.push_back(dir / "Report.DOCX");
    return call("save_export_as", Json{{"suggestedName", "a.DOCX"}, {"bytes", byte_array(kDocx)}}).error;
  });
  EXPECT_EQ(outcome, "File too large");
  // Still the second version: the failing write did not touch the document in place.
  EXPECT_EQ(read_text(dir / "Report.DOCX"), second);
  // Only the document itself is in the folder, so neither the failed write nor the refused one
  // left a file beside it.
  EXPECT_EQ(list_names(dir), std::vector<std::string>{"Report.DOCX"});
  // Into a folder that does not exist: the system's text, nothing written.
  dlg->save_answers.push_back(dir / "gone" / "x.docx");
  // The parent folder is not created on the user's behalf; the save fails instead.
  EXPECT_EQ(call("save_export_as", Json{{"suggestedName", "a.DOCX"}, {"bytes", byte_array(kDocx)}}).error,
            "No such file or directory");
}

}  // namespace
}  // namespace zarvo::test
