// zip_inputs, pick_zip_inputs, read_zip_input and save_zip_as.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/core/test_support.h"

namespace zarvo::test {
namespace {

// Split in two because "\x04a" in one literal would read as a single longer hex escape. The whole
// is 16 bytes.
const std::string kZip = std::string("PK\x03\x04", 4) + "archive body";

class ZipInputsTest : public CoreTest {};

// Eleven paths go in and five entries come out. The folder, the missing file, the other extensions
// and the path with a NUL are dropped without an error, while a repeated path is listed twice.
TEST_F(ZipInputsTest, ListsExistingPdfAndImageFilesInOrder) {
  write_bytes(dir / "a.pdf", "%PDF-x");
  // Mixed-case extensions check that matching ignores case and that the name is answered as
  // written.
  write_bytes(dir / "scan.HEIC", "heic");
  write_bytes(dir / "page.Tiff", "tiff!");
  write_bytes(dir / "notes.txt", "x");
  write_bytes(dir / "vector.svg", "x");
  write_bytes(dir / "noext", "x");
  fs::create_directory(dir / "report.pdf");
  // The link is listed under its own name but with the 6 bytes of its target.
  fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
  // The last path needs the explicit length 5 to keep its NUL. Cut at that NUL, it would name the
  // existing a.pdf and wrongly add a sixth entry.
  Json paths{(dir / "a.pdf").string(), (dir / "report.pdf").string(), (dir / "photo.png").string(),
             (dir / "notes.txt").string(), (dir / "a.pdf").string(), (dir / "scan.HEIC").string(),
             (dir / "page.Tiff").string(), (dir / "vector.svg").string(), (dir / "noext").string(),
             (dir / "link.pdf").string(), (dir / "a.pdf").string() + std::string("\0.pdf", 5)};
  CommandResult r = call("zip_inputs", Json{{"paths", paths}});
  std::string a = (dir / "a.pdf").string();
  // Key order is fixed: path, name, size.
  EXPECT_EQ(r.json_dump(), std::string("[{\"path\":\"" + a + "\",\"name\":\"a.pdf\",\"size\":6},") +
                               "{\"path\":\"" + a + "\",\"name\":\"a.pdf\",\"size\":6}," +
                               "{\"path\":\"" + (dir / "scan.HEIC").string() + "\",\"name\":\"scan.HEIC\",\"size\":4}," +
                               "{\"path\":\"" + (dir / "page.Tiff").string() + "\",\"name\":\"page.Tiff\",\"size\":5}," +
                               "{\"path\":\"" + (dir / "link.pdf").string() + "\",\"name\":\"link.pdf\",\"size\":6}]");
}

TEST_F(ZipInputsTest, ReadAnswersRawBytesUpToTheLimit) {
  fs::path exact = dir / "exact.png";
  fs::path over = dir / "over.png";
  // Sparse files of exactly 100,000,000 and 100,000,001 bytes.
  ASSERT_EQ(::truncate((write_bytes(exact, ""), exact.c_str()), 100000000), 0);
  // truncate needs an existing file, so the comma expression creates it first.
  ASSERT_EQ(::truncate((write_bytes(over, ""), over.c_str()), 100000001), 0);
  CommandResult r = call("read_zip_input", Json{{"path", exact.string()}});
  ASSERT_EQ(r.kind, CommandResult::Kind::Bytes) << r.error;
  EXPECT_EQ(r.bytes.size(), 100000000u);
  // Frees the 100 MB answer before the next call.
  r = CommandResult();
  EXPECT_EQ(call("read_zip_input", Json{{"path", over.string()}}).error, "ZIP input file exceeds 100 MB.");

  struct Case {
    std::string path, error;
  };
  ::mkfifo((dir / "pipe.gif").c_str(), 0600);
  // The extension is checked before the disk: missing.docx gets the extension error although it
  // does not exist, while missing.webp gets as far as the file system. The pipe has no writer, so
  // an ordinary blocking open would hang here.
  const Case cases[] = {
      {(dir / "missing.docx").string(), "Choose PDF or image files."},
      {(dir / "missing.webp").string(), "No such file or directory"},
      {(dir / "pipe.gif").string(), "Only regular files can be read."},
  };
  for (const Case& c : cases) EXPECT_EQ(call("read_zip_input", Json{{"path", c.path}}).error, c.error) << c.path;
}

TEST_F(ZipInputsTest, PickRefusesPathsThatAreNotUnicode) {
  // Neither file exists, so this also shows that picking does not look at the disk.
  dlg->open_answers.push_back({dir / "a.pdf", dir / "b.avif"});
  EXPECT_EQ(json_of(call("pick_zip_inputs")), (Json{(dir / "a.pdf").string(), (dir / "b.avif").string()}));
  // Refers into a vector that the next pick grows, so it must not be used after that call.
  const OpenDialogRequest& req = dlg->open_requests[0];
  EXPECT_TRUE(req.multiple);
  EXPECT_FALSE(req.start_folder.has_value());
  ASSERT_EQ(req.filters.size(), 1u);
  EXPECT_EQ(req.filters[0].name, "PDF and image files");
  EXPECT_EQ(req.filters[0].extensions.size(), 11u);
  // The byte 0xff never occurs in UTF-8; one such path fails the whole pick, including the valid
  // a.pdf.
  dlg->open_answers.push_back({dir / "a.pdf", fs::path(dir.string() + "/b\xff.png")});
  EXPECT_EQ(call("pick_zip_inputs").error, "path contains invalid UTF-8 characters");
  // The failed call used up the last scripted answer, so this one is a cancel and gives an empty
  // list.
  EXPECT_EQ(json_of(call("pick_zip_inputs")), Json::array());
}

TEST_F(ZipInputsTest, SaveChecksDataAndExtension) {
  // Not a ZIP: refused before any dialog.
  EXPECT_EQ(call("save_zip_as", Json{{"name", "a.zip"}, {"bytes", byte_array(std::string("PK\x05\x06", 4))}}).error,
            "Invalid ZIP data");
  // The data began with PK but differed in the next two bytes, so PK alone is not enough.
  EXPECT_TRUE(dlg->save_requests.empty());

  struct Case {
    std::string chosen, error;
  };
  // An empty error marks the case that must succeed. OUT.ZIP shows that case is ignored, and the
  // gone folder is not created on demand.
  const Case cases[] = {
      {"out.zipx", "Choose a filename ending in .zip"},
      {"out", "Choose a filename ending in .zip"},
      {"OUT.ZIP", ""},
      {"gone/out.zip", "No such file or directory"},
  };
  for (const Case& c : cases) {
    dlg->save_answers.push_back(dir / c.chosen);
    CommandResult r = call("save_zip_as", Json{{"name", "My files.zip"}, {"bytes", byte_array(kZip)}});
    EXPECT_EQ(r.error, c.error) << c.chosen;
    if (c.error.empty()) {
      EXPECT_EQ(json_of(r), (dir / c.chosen).string());
    }
  }
  // The three refused saves left no file, not even a temporary one.
  EXPECT_EQ(list_names(dir), std::vector<std::string>{"OUT.ZIP"});
  EXPECT_EQ(read_text(dir / "OUT.ZIP"), kZip);
  const SaveDialogRequest& req = dlg->save_requests.back();
  EXPECT_EQ(req.default_name, "My files.zip");
  EXPECT_EQ(req.start_folder, downloads_dir());
  EXPECT_EQ(req.filters[0].name, "ZIP archive");
  // The loop consumed each answer it queued, so this dialog is cancelled: the answer is null, not
  // an error.
  EXPECT_EQ(json_of(call("save_zip_as", Json{{"name", "a.zip"}, {"bytes", byte_array(kZip)}})), nullptr);

  // A failed write keeps the previous archive.
  std::string outcome = run_with_file_size_limit(8, [&] {
    // Queued inside the child, so the parent's dialog script stays unchanged; the files on disk
    // are shared, which lets the parent check them below. The 20 bytes of data exceed the limit of
    // 8.
    dlg->save_answers.push_back(dir / "OUT.ZIP");
    return call("save_zip_as", Json{{"name", "a.zip"}, {"bytes", byte_array(kZip + "more")}}).error;
  });
  EXPECT_EQ(outcome, "File too large");
  EXPECT_EQ(read_text(dir / "OUT.ZIP"), kZip);
  EXPECT_EQ(list_names(dir), std::vector<std::string>{"OUT.ZIP"});
}

}  // namespace
}  // namespace zarvo::test
