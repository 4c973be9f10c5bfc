// read_pdf_path, pick_pdf_paths, save_pdf_path and save_pdf_as.
#include <sys/stat.h>
#include <unistd.h>

#include "src/lib/dispatcher.h"
#include "src/lib/pdf_files.h"
#include "src/lib/pdf_save_temp.h"
#include "tests/core/test_support.h"

namespace zarvo::test {
namespace {

const std::string kPdf = "%PDF-1.7\n1 0 obj<<>>endobj\n%%EOF\n";
const std::string kEdited = "%PDF-1.7\n% edited\n%%EOF\n";

class PdfCommandsTest : public CoreTest {};

TEST_F(PdfCommandsTest, ReadAnswersRawBytesOfPdfFilesOnly) {
  write_bytes(dir / "Report.PDF", kPdf);
  CommandResult r = call("read_pdf_path", Json{{"path", (dir / "Report.PDF").string()}});
  ASSERT_EQ(r.kind, CommandResult::Kind::Bytes) << r.error;
  EXPECT_EQ(r.bytes, to_bytes(kPdf));

  // The same file through read_converter_path: the same bytes as a JSON byte array.
  CommandResult c = call("read_converter_path", Json{{"path", (dir / "Report.PDF").string()}});
  ASSERT_EQ(c.kind, CommandResult::Kind::JsonBytes);
  EXPECT_EQ(c.bytes, r.bytes);

  ::mkfifo((dir / "pipe.pdf").c_str(), 0600);
  fs::create_directory(dir / "folder.pdf");
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {(dir / "Report.pdf.bak").string(), "Only PDF files are supported"},
      {(dir / ".pdf").string(), "Only PDF files are supported"},
      {(dir / "missing.pdf").string(), "Unable to read file: No such file or directory"},
      // Neither blocks nor reads: a FIFO and a directory named like PDFs fail at once.
      {(dir / "pipe.pdf").string(), "Unable to read file: Only regular files can be read."},
      {(dir / "folder.pdf").string(), "Unable to read file: Is a directory"},
      {(dir / "Report.PDF").string() + std::string("\0x.pdf", 6), "Unable to read file: file name contained an unexpected NUL byte"},
  };
  for (const Case& c : cases) {
    CommandResult f = call("read_pdf_path", Json{{"path", c.path}});
    EXPECT_EQ(f.error, c.error) << c.path;
  }
  EXPECT_EQ(call("read_pdf_path", Json::object()).error,
            "invalid args `path` for command `read_pdf_path`: command read_pdf_path missing required key path");
}

TEST_F(PdfCommandsTest, SaveOverOriginalReplacesThroughTemporaryFile) {
  fs::path pdf = dir / "doc.pdf";
  write_bytes(pdf, kPdf);
  ::chmod(pdf.c_str(), 0640);
  // A link to the document: the document itself is replaced, the link stays a link.
  fs::create_symlink(pdf, dir / "link.pdf");
  CommandResult r = call("save_pdf_path", Json{{"path", (dir / "link.pdf").string()}, {"bytes", byte_array(kEdited)}});
  ASSERT_FALSE(r.is_error()) << r.error;
  EXPECT_EQ(json_of(r), nullptr);
  EXPECT_EQ(read_text(pdf), kEdited);
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  EXPECT_EQ(file_mode(pdf), 0640u);
  EXPECT_EQ(list_names(dir), (std::vector<std::string>{"doc.pdf", "link.pdf"}));

  // The binary form of the bridge carries the same bytes.
  CommandCall binary;
  Json args{{"path", pdf.string()}, {"bytes", Json{{"$zarvoBytes", 0u}}}};
  const CommandEntry* entry = table.find("save_pdf_path");
  binary.name = "save_pdf_path";
  binary.args = args;
  binary.blobs.push_back(to_bytes(kPdf));
  EXPECT_FALSE(run_command(*entry, binary, states, app).is_error());
  EXPECT_EQ(read_text(pdf), kPdf);
}

TEST_F(PdfCommandsTest, SaveOverOriginalRefusals) {
  fs::path pdf = dir / "doc.pdf";
  write_bytes(pdf, kPdf);
  fs::path readonly = dir / "locked.pdf";
  write_bytes(readonly, kPdf);
  ::chmod(readonly.c_str(), 0444);
  fs::create_directory(dir / "folder.pdf");
  const std::string read_only_text = "The PDF is read-only or is not a regular file. Use Save As for a copy.";
  struct Case {
    std::string path;
    Json bytes;
    std::string error;
  };
  Json with_256 = byte_array("%PDF-");
  with_256.push_back(256);
  const Case cases[] = {
      {(dir / "doc.txt").string(), byte_array(kEdited), "Only PDF files are supported"},
      {(dir / "new.pdf").string(), byte_array(kEdited), "Unable to locate PDF: No such file or directory"},
      {readonly.string(), byte_array(kEdited), read_only_text},
      {(dir / "folder.pdf").string(), byte_array(kEdited), read_only_text},
      {pdf.string(), byte_array("%PDF"), "Invalid PDF data; original file was not changed"},
      {pdf.string(), byte_array("<html>%PDF-"), "Invalid PDF data; original file was not changed"},
      {pdf.string() + std::string("\0.pdf", 5), byte_array(kEdited),
       "Unable to locate PDF: file name contained an unexpected NUL byte"},
      {pdf.string(), with_256,
       "invalid args `bytes` for command `save_pdf_path`: invalid value: integer `256`, expected u8"},
  };
  for (const Case& c : cases) {
    CommandResult r = call("save_pdf_path", Json{{"path", c.path}, {"bytes", c.bytes}});
    EXPECT_EQ(r.error, c.error) << c.path;
  }
  EXPECT_EQ(read_text(pdf), kPdf);
  EXPECT_EQ(read_text(readonly), kPdf);
  EXPECT_EQ(list_names(dir), (std::vector<std::string>{"doc.pdf", "folder.pdf", "locked.pdf"}));
}

TEST_F(PdfCommandsTest, FailedWriteLeavesOriginalWholeAndNoTemporaryFile) {
  fs::path pdf = dir / "doc.pdf";
  write_bytes(pdf, kPdf);
  std::string big = "%PDF-" + std::string(20000, 'x');
  std::string outcome = run_with_file_size_limit(4096, [&] {
    return save_pdf_over_original(pdf.string(), to_bytes(big)).value_or("saved");
  });
  EXPECT_EQ(outcome, "Unable to write PDF: File too large");
  EXPECT_EQ(read_text(pdf), kPdf);
  EXPECT_EQ(list_names(dir), std::vector<std::string>{"doc.pdf"});
}

TEST_F(PdfCommandsTest, TemporaryNamesCountEverySaveAttempt) {
  fs::path pdf = dir / "doc.pdf";
  write_bytes(pdf, kPdf);
  const std::string pid = std::to_string(::getpid());
  std::uint64_t n = peek_pdf_save_counter();
  auto temp = [&](std::uint64_t i) { return dir / (".zarvo-pdf-" + pid + "-" + std::to_string(i) + ".tmp"); };
  // Something already holds the next temporary name: the save passes over it to the following
  // number and leaves it alone.
  fs::create_directory(temp(n));
  EXPECT_FALSE(save_pdf_over_original(pdf.string(), to_bytes(kEdited)).has_value());
  EXPECT_EQ(read_text(pdf), kEdited);
  EXPECT_EQ(peek_pdf_save_counter(), n + 2);
  // The next save takes the following number.
  EXPECT_FALSE(save_pdf_over_original(pdf.string(), to_bytes(kPdf)).has_value());
  EXPECT_EQ(peek_pdf_save_counter(), n + 3);
  EXPECT_EQ(read_text(pdf), kPdf);
  // A save refused before the temporary step does not count.
  save_pdf_over_original(pdf.string(), to_bytes("nope"));
  EXPECT_EQ(peek_pdf_save_counter(), n + 3);
  EXPECT_TRUE(fs::is_directory(temp(n)));
}

TEST_F(PdfCommandsTest, PickAnswersPathsOrEmptyList) {
  dlg->open_answers.push_back({dir / "a.pdf", dir / "b.PDF", fs::path(dir.string() + "/bad\xff.pdf")});
  Json paths = json_of(call("pick_pdf_paths"));
  EXPECT_EQ(paths, (Json{(dir / "a.pdf").string(), (dir / "b.PDF").string(), dir.string() + "/bad\xef\xbf\xbd.pdf"}));
  ASSERT_EQ(dlg->open_requests.size(), 1u);
  const OpenDialogRequest& req = dlg->open_requests[0];
  EXPECT_TRUE(req.multiple);
  EXPECT_FALSE(req.start_folder.has_value());
  ASSERT_EQ(req.filters.size(), 1u);
  EXPECT_EQ(req.filters[0].name, "PDF documents");
  EXPECT_EQ(req.filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(app.ui_calls, 1);  // shown through the UI thread

  EXPECT_EQ(json_of(call("pick_pdf_paths")), Json::array());  // cancelled
}

TEST_F(PdfCommandsTest, SaveAsProposesNameAndForcesPdfExtension) {
  struct Case {
    std::string suggested, proposed;
    std::string typed;  // what the user picks in the dialog
    std::string saved;
  };
  const Case cases[] = {
      {"/home/user/Documents/Report.pdf", "Report.pdf", "Report.pdf", "Report.pdf"},
      {"", "document.pdf", "notes.txt", "notes.pdf"},
      {"../..", "document.pdf", "plain", "plain.pdf"},
      {"Scan.PDF", "Scan.PDF", "Scan.PDF", "Scan.PDF"},  // a pdf extension in any case is kept
      {"x.pdf", "x.pdf", "Notes.Pdf", "Notes.Pdf"},
      {"x.pdf", "x.pdf", "archive.pdf.txt", "archive.pdf.pdf"},
  };
  for (const Case& c : cases) {
    dlg->save_answers.push_back(dir / c.typed);
    CommandResult r = call("save_pdf_as", Json{{"suggestedName", c.suggested}, {"bytes", byte_array(kPdf)}});
    ASSERT_FALSE(r.is_error()) << r.error;
    EXPECT_EQ(json_of(r), (dir / c.saved).string());
    EXPECT_EQ(dlg->save_requests.back().default_name, c.proposed);
    EXPECT_EQ(read_text(dir / c.saved), kPdf);
  }
  const SaveDialogRequest& req = dlg->save_requests.back();
  EXPECT_EQ(req.start_folder, downloads_dir());  // the effective output folder
  ASSERT_EQ(req.filters.size(), 1u);
  EXPECT_EQ(req.filters[0].name, "PDF documents");
  EXPECT_FALSE(fs::exists(dir / "notes.txt"));
  // No temporary file is left beside the new files.
  for (const auto& name : list_names(dir)) EXPECT_EQ(name.find(".zarvo"), std::string::npos) << name;

  // A cancel answers null and writes nothing.
  EXPECT_EQ(json_of(call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array(kPdf)}})), nullptr);
}

TEST_F(PdfCommandsTest, SaveAsOverExistingFiles) {
  fs::path existing = dir / "old.pdf";
  write_bytes(existing, kPdf);
  ::chmod(existing.c_str(), 0604);
  dlg->save_answers.push_back(dir / "old.txt");  // forced to old.pdf, which exists: replaced without asking
  CommandResult r = call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array(kEdited)}});
  EXPECT_EQ(json_of(r), existing.string());
  EXPECT_EQ(read_text(existing), kEdited);
  EXPECT_EQ(file_mode(existing), 0604u);

  // Over an existing file every check of the in-place save applies.
  ::chmod(existing.c_str(), 0444);
  dlg->save_answers.push_back(existing);
  EXPECT_EQ(call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array(kPdf)}}).error,
            "The PDF is read-only or is not a regular file. Use Save As for a copy.");
  ::chmod(existing.c_str(), 0644);
  dlg->save_answers.push_back(existing);
  EXPECT_EQ(call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array("not a pdf")}}).error,
            "Invalid PDF data; original file was not changed");
  EXPECT_EQ(read_text(existing), kEdited);

  // A dangling link at the chosen name is not replaced by the new-file branch.
  fs::create_symlink(dir / "nowhere.pdf", dir / "dangling.pdf");
  dlg->save_answers.push_back(dir / "dangling.pdf");
  EXPECT_EQ(call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array(kPdf)}}).error,
            "Unable to save PDF: File exists");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.pdf"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.pdf"));
  // The new-file branch writes no "%PDF-" test.
  dlg->save_answers.push_back(dir / "fresh.pdf");
  EXPECT_FALSE(call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array("raw")}}).is_error());
  EXPECT_EQ(read_text(dir / "fresh.pdf"), "raw");
  // Into a folder that does not exist.
  dlg->save_answers.push_back(dir / "gone" / "a.pdf");
  EXPECT_EQ(call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array(kPdf)}}).error,
            "Unable to save PDF: No such file or directory");
}

// On Linux "Scan.PDF" and "Scan.pdf" are two files: the dialog confirmed the one chosen, so a save
// under another spelling would write a file nobody confirmed or replace one nobody was asked about.
TEST_F(PdfCommandsTest, SavesNeverSwitchToAnotherSpellingOfTheChosenName) {
  const std::string docx = std::string("PK\x03\x04", 4) + "word/document.xml";
  struct Case {
    std::string command, suggested, content;
    std::string other;   // an existing file whose name differs from the chosen one only in case
    std::string chosen;  // what the user picks in the dialog; saved under exactly this name
    bool chosen_exists;
  };
  const Case cases[] = {
      {"save_pdf_as", "Scan.pdf", kPdf, "Scan.pdf", "Scan.PDF", false},
      {"save_pdf_as", "Scan.pdf", kPdf, "Mail.pdf", "mail.Pdf", true},
      {"save_export_as", "Report.docx", docx, "Report.docx", "Report.DOCX", false},
      {"save_export_as", "Report.DOCX", docx, "Memo.DOCX", "Memo.docx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.chosen);
    write_bytes(dir / c.other, "other document");
    if (c.chosen_exists) write_bytes(dir / c.chosen, "chosen document");
    dlg->save_answers.push_back(dir / c.chosen);
    CommandResult r = call(c.command, Json{{"suggestedName", c.suggested}, {"bytes", byte_array(c.content)}});
    ASSERT_FALSE(r.is_error()) << r.error;
    EXPECT_EQ(json_of(r), (dir / c.chosen).string());
    EXPECT_EQ(read_text(dir / c.chosen), c.content);
    EXPECT_EQ(read_text(dir / c.other), "other document");
  }
  EXPECT_EQ(list_names(dir), (std::vector<std::string>{"Mail.pdf", "Memo.DOCX", "Memo.docx", "Report.DOCX",
                                                       "Report.docx", "Scan.PDF", "Scan.pdf", "mail.Pdf"}));
}

TEST_F(PdfCommandsTest, SaveAsRefusesProtectedDocuments) {
  fs::path input = dir / "Input.pdf";
  write_bytes(input, kPdf);
  ::link(input.c_str(), (dir / "hardlink.pdf").c_str());
  const std::string merge = "Choose a different output file. Merge cannot overwrite an input PDF.";
  struct Case {
    fs::path chosen;
    Json protected_paths;
    std::string error;  // empty: saved
  };
  const Case cases[] = {
      {dir / "input.pdf", Json{input.string()}, merge},                        // differs only in case
      {dir / "hardlink.pdf", Json{input.string()}, merge},                     // another name of the same file
      {dir / "sub" / ".." / "Input.pdf", Json{"/elsewhere/a.pdf", input.string()}, merge},  // resolved
      {dir / "other.pdf", Json{input.string()}, ""},
      {dir / "Input.pdf", Json::array(), ""},
      {dir / "Input.pdf", nullptr, ""},
  };
  fs::create_directory(dir / "sub");
  for (const Case& c : cases) {
    dlg->save_answers.push_back(c.chosen);
    CommandResult r = call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array(kPdf)}, {"protectedPaths", c.protected_paths}});
    EXPECT_EQ(r.error, c.error) << c.chosen;
  }
  // Without the key nothing is protected.
  dlg->save_answers.push_back(input);
  EXPECT_FALSE(call("save_pdf_as", Json{{"suggestedName", "x.pdf"}, {"bytes", byte_array(kEdited)}}).is_error());
  EXPECT_EQ(read_text(dir / "hardlink.pdf"), kPdf);  // replaced by rename: the other link keeps the old file
}


// Calls as the descriptor carriage delivers them: a read's answer stays in the file it opened,
// and a save's bytes arrive in a sealed memory file that the save copies from.
class DescriptorCallsTest : public PdfCommandsTest {
 protected:
  CommandResult run(const std::string& name, Json args, std::vector<FileSlice> parts = {}) {
    CommandCall c;
    c.name = name;
    c.window = "main";
    c.args = std::move(args);
    c.file_parts = std::move(parts);
    c.descriptor_answers = true;
    return run_command(*table.find(name), c, states, app);
  }
  static FileSlice memory(const std::string& text) {
    int err = 0;
    auto slice = memory_file_with(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), err);
    EXPECT_TRUE(slice) << err;
    return *slice;
  }
  static std::string text_of(const FileSlice& slice) {
    Bytes b;
    EXPECT_EQ(read_slice(slice, b), 0);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(DescriptorCallsTest, ReadHandsOverTheFileAsItWasOpened) {
  fs::path pdf = dir / "doc.pdf";
  write_bytes(pdf, kPdf);
  CommandResult r = run("read_pdf_path", Json{{"path", pdf.string()}});
  ASSERT_EQ(r.kind, CommandResult::Kind::Bytes) << r.error;
  ASSERT_TRUE(r.file);
  EXPECT_TRUE(r.bytes.empty());  // nothing of the document is held here
  EXPECT_EQ(r.file->size, kPdf.size());
  // Replaced meanwhile, the way a save replaces it: the answer is still the file as opened, whole.
  write_bytes(dir / "next.pdf", kEdited);
  fs::rename(dir / "next.pdf", pdf);
  EXPECT_EQ(text_of(*r.file), kPdf);
  EXPECT_EQ(text_of(*run("read_pdf_path", Json{{"path", pdf.string()}}).file), kEdited);

  // The same refusals as a read into memory, and the same cap.
  ::mkfifo((dir / "pipe.pdf").c_str(), 0600);
  fs::create_directory(dir / "folder.pdf");
  write_bytes(dir / "huge.pdf", "%PDF-");
  fs::resize_file(dir / "huge.pdf", kMaxPdfReadBytes + 1);  // sparse
  write_bytes(dir / "largest.pdf", "%PDF-");
  fs::resize_file(dir / "largest.pdf", kMaxPdfReadBytes);
  const std::pair<std::string, std::string> refusals[] = {
      {"notes.txt", "Only PDF files are supported"},
      {"missing.pdf", "Unable to read file: No such file or directory"},
      {"pipe.pdf", "Unable to read file: Only regular files can be read."},
      {"folder.pdf", "Unable to read file: Is a directory"},
      {"huge.pdf", "Unable to read file: File too large"},
  };
  for (const auto& [name, error] : refusals)
    EXPECT_EQ(run("read_pdf_path", Json{{"path", (dir / name).string()}}).error, error) << name;
  CommandResult largest = run("read_pdf_path", Json{{"path", (dir / "largest.pdf").string()}});
  ASSERT_TRUE(largest.file) << largest.error;
  EXPECT_EQ(largest.file->size, kMaxPdfReadBytes);
}

TEST_F(DescriptorCallsTest, SavesCopyTheBytesFromTheMemoryFile) {
  fs::path pdf = dir / "doc.pdf";
  write_bytes(pdf, kPdf);
  ::chmod(pdf.c_str(), 0640);
  std::string big = "%PDF-1.7\n";
  for (int i = 0; big.size() < (3u << 20); ++i) big += std::to_string(i * 7919) + " ";
  const Json part = Json{{"$zarvoFile", 0}};
  CommandResult r = run("save_pdf_path", Json{{"path", pdf.string()}, {"bytes", part}}, {memory(big)});
  ASSERT_FALSE(r.is_error()) << r.error;
  EXPECT_EQ(read_text(pdf), big);
  EXPECT_EQ(file_mode(pdf), 0640u);

  // Save As, to a new file and over an existing one.
  dlg->save_answers.push_back(dir / "copy.pdf");
  EXPECT_FALSE(run("save_pdf_as", Json{{"suggestedName", "a.pdf"}, {"bytes", part}}, {memory(kEdited)}).is_error());
  EXPECT_EQ(read_text(dir / "copy.pdf"), kEdited);
  dlg->save_answers.push_back(pdf);
  EXPECT_FALSE(run("save_pdf_as", Json{{"suggestedName", "a.pdf"}, {"bytes", part}}, {memory(kPdf)}).is_error());
  EXPECT_EQ(read_text(pdf), kPdf);

  // The "%PDF-" test reads the memory file; a refusal leaves the original as it was.
  EXPECT_EQ(run("save_pdf_path", Json{{"path", pdf.string()}, {"bytes", part}}, {memory("<html>")}).error,
            "Invalid PDF data; original file was not changed");
  EXPECT_EQ(read_text(pdf), kPdf);
  EXPECT_EQ(list_names(dir), (std::vector<std::string>{"copy.pdf", "doc.pdf"}));
}

TEST_F(DescriptorCallsTest, AFailedCopyLeavesTheOriginalWholeAndNoTemporaryFile) {
  fs::path pdf = dir / "doc.pdf";
  write_bytes(pdf, kPdf);
  const std::string big = "%PDF-" + std::string(200000, 'x');
  ByteArg arg;
  arg.file = memory(big);
  std::string outcome = run_with_file_size_limit(4096, [&] { return save_pdf_over_original(pdf.string(), arg).value_or("saved"); });
  EXPECT_EQ(outcome, "Unable to write PDF: File too large");
  EXPECT_EQ(read_text(pdf), kPdf);
  EXPECT_EQ(list_names(dir), std::vector<std::string>{"doc.pdf"});
  outcome = run_with_file_size_limit(4096, [&] { return save_pdf_as_new_file(dir / "new.pdf", arg).value_or("saved"); });
  EXPECT_EQ(outcome, "File too large");
  EXPECT_EQ(list_names(dir), std::vector<std::string>{"doc.pdf"});
}

}  // namespace
// Every read command opens regular files only, checked on the descriptor it opened: a link named
// like its input to /proc/self/mem (a "regular" file of size 0 that the kernel makes up as it is
// read), a FIFO, a device or a folder is refused at once, never answered as an empty document
// nor read until it fails.
TEST_F(DescriptorCallsTest, ReadCommandsReadOrdinaryRegularFilesOnly) {
  const std::string kNotRegular = "Only regular files can be read.";
  ::mkfifo((dir / "pipe.fifo").c_str(), 0600);
  fs::create_directory(dir / "folder");
  write_bytes(dir / "real", kPdf);
  struct Target {
    const char* name;
    fs::path target;
    std::string failure;  // the system's text, or kNotRegular
  } targets[] = {
      {"mem", "/proc/self/mem", kNotRegular},
      {"status", "/proc/self/status", kNotRegular},
      {"pipe", dir / "pipe.fifo", kNotRegular},
      {"null", "/dev/null", kNotRegular},
      {"folder", dir / "folder", "Is a directory"},
      {"real", dir / "real", ""},
  };
  struct Command {
    const char* name;
    const char* extension;
    std::string prefix;
    bool descriptors;
  } commands[] = {
      {"read_pdf_path", ".pdf", "Unable to read file: ", false},
      {"read_pdf_path", ".pdf", "Unable to read file: ", true},
      {"read_converter_path", ".pdf", "", false},
      {"read_zip_input", ".pdf", "", false},
  };
  for (const Target& t : targets) {
    const fs::path link = dir / (std::string(t.name) + ".pdf");
    fs::create_symlink(t.target, link);
    for (const Command& c : commands) {
      CommandCall call;
      call.name = c.name;
      call.window = "main";
      call.args = Json{{"path", link.string()}};
      call.descriptor_answers = c.descriptors;
      CommandResult r = run_command(*table.find(c.name), call, states, app);
      const std::string where = std::string(c.name) + (c.descriptors ? " by descriptor " : " ") + t.name;
      if (t.failure.empty()) {
        ASSERT_FALSE(r.is_error()) << where << ": " << r.error;
        EXPECT_EQ(r.file ? text_of(*r.file) : std::string(r.bytes.begin(), r.bytes.end()), kPdf) << where;
      } else {
        EXPECT_EQ(r.error, c.prefix + t.failure) << where;
      }
    }
  }
}

}  // namespace zarvo::test
