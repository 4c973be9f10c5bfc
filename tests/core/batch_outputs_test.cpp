// save_split_pdfs, save_converter_outputs, pick_converter_paths, read_converter_path and their
// helpers.
#include "src/lib/batch_outputs.h"
#include "tests/core/test_support.h"

namespace zarvo::test {
namespace {

// The shortest content these tests treat as a PDF. The check wants more than the four letters:
// "%PDF" alone is refused further down, while this text, which goes on with "-1.4", passes.
const std::string kPdf = "%PDF-1.4\n%%EOF\n";
// The length 8 takes exactly the eight signature bytes. A hex escape runs on for as long as hex
// digits follow, so "\x89" may stand directly before "P" but could not stand before a letter such
// as "A".
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";
const std::string kJpg = "\xff\xd8\xff\xe0JFIF";

// One output record in the object form. Records in a braced list, as in Json{output(...)}, become
// a JSON array because they are objects and not [string, value] pairs.
Json output(const std::string& name, const std::string& bytes) { return Json{{"name", name}, {"bytes", byte_array(bytes)}}; }

class BatchOutputsTest : public CoreTest {
 protected:
  // Sends both fields through the command layer, so argument errors show up as well. A test must
  // queue the picker's answer in dlg->folder_answers first; with an empty queue the picker counts
  // as cancelled and the command answers null.
  CommandResult save(const std::string& command, Json files, const std::string& folder_name) {
    return call(command, Json{{"files", std::move(files)}, {"folderName", folder_name}});
  }
};

TEST(CleanFolderName, KeepsLettersDigitsAndReplacesTheRest) {
  struct Case {
    std::string in, out;
  };
  // Replacement works per character, not per byte: the euro sign and the emoji take seven bytes in
  // UTF-8 but give two underscores. The cut at 80 counts characters too: 79 "x" and three Thai
  // letters keep just the first letter, which makes 80 characters in 82 bytes. A dot is replaced,
  // while a space, "-" and "_" stay.
  const Case cases[] = {
      {"Q1/Q2: report.final", "Q1_Q2_ report_final"},
      {"", ""},
      {"a\\b\tc", "a_b_c"},
      {"-_ ok", "-_ ok"},
      // Thai vowel signs above and below the line are Alphabetic and stay, Thai digits are
      // numbers; tone marks are not Alphabetic and become "_".
      {"รายงานสรุปผล ๒๕๖๗", "รายงานสรุปผล ๒๕๖๗"},
      {"กำไรสุทธิ", "กำไรสุทธิ"},
      {"ที่นี่", "ที_นี_"},
      {"Ⅻ½²", "Ⅻ½²"},  // Nl, No, No
      {"€💡", "__"},
      {std::string(100, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + "ไทย", std::string(79, 'x') + "ไ"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_folder_name(c.in), c.out) << c.in;
}

TEST(ValidOutputFile, NameAndContentRules) {
  // Only the zip signature and the part name of a Word document, not a readable zip. The same
  // bytes pass as Export.DOCX and fail as Export.xlsx, so the extension must agree with the part
  // found inside.
  Bytes docx_like = to_bytes(std::string("PK\x03\x04", 4) + "....word/document.xml....");
  struct Case {
    std::string name;
    Bytes bytes;
    bool split, converter;
  };
  // The two flags give the expected answer under the split rules and the converter rules. A bad
  // name (separator, colon, control character, trailing space or dot, empty) fails under both.
  // Split takes PDFs alone; converter also takes png, jpg and docx, but not the spelling "jpeg".
  // Where both flags are false for a well-formed name, the content or the extension is what is
  // refused.
  const Case cases[] = {
      {"report.PDF", to_bytes(kPdf), true, true},
      {"report.pdf", to_bytes("%PDF"), false, false},
      {"report.pdf ", to_bytes(kPdf), false, false},
      {"report.pdf.", to_bytes(kPdf), false, false},
      {"a/b.pdf", to_bytes(kPdf), false, false},
      {"c:x.pdf", to_bytes(kPdf), false, false},
      {"a\\b.pdf", to_bytes(kPdf), false, false},
      {"tab\there.pdf", to_bytes(kPdf), false, false},
      {"c1\xc2\x85.pdf", to_bytes(kPdf), false, false},  // U+0085
      {"", to_bytes(kPdf), false, false},
      {"page1.png", to_bytes(kPng), false, true},
      {"page1.png", to_bytes(kJpg), false, false},
      {"photo.jpg", to_bytes(kJpg), false, true},
      {"photo.jpeg", to_bytes(kJpg), false, false},
      {"Export.DOCX", docx_like, false, true},
      {"Export.xlsx", docx_like, false, false},
  };
  for (const Case& c : cases) {
    // The second argument selects the rules: false for split outputs, true for converter outputs.
    EXPECT_EQ(is_valid_output_file({c.name, c.bytes}, false), c.split) << c.name;
    EXPECT_EQ(is_valid_output_file({c.name, c.bytes}, true), c.converter) << c.name;
  }
}

TEST_F(BatchOutputsTest, NewFolderIsNamedAndNumbered) {
  // With the plain name and "-1" both taken, the search for a free name has to go on to "-2".
  fs::create_directory(dir / "PDF-split");
  fs::create_directory(dir / "PDF-split-1");
  dlg->folder_answers.push_back(dir);
  // An empty folder name falls back to "PDF-split". The second file gets one byte more, so
  // mixed-up contents would be noticed below.
  CommandResult r = save("save_split_pdfs", Json{output("p1.pdf", kPdf), output("p2.pdf", kPdf + "2")}, "");
  EXPECT_EQ(json_of(r), (dir / "PDF-split-2").string());
  EXPECT_EQ(list_names(dir / "PDF-split-2"), (std::vector<std::string>{"p1.pdf", "p2.pdf"}));
  EXPECT_EQ(read_text(dir / "PDF-split-2" / "p2.pdf"), kPdf + "2");
  ASSERT_EQ(dlg->folder_requests.size(), 1u);
  EXPECT_EQ(dlg->folder_requests[0].title, "Choose folder for split PDFs");
  EXPECT_EQ(dlg->folder_requests[0].start_folder, downloads_dir());

  // The same name again gets the next number; pairs [name, bytes] are read as well.
  dlg->folder_answers.push_back(dir);
  // The arrays are spelled out on purpose: a braced list holding only [string, value] pairs would
  // turn into a JSON object, and the pair form would not be tested.
  r = save("save_converter_outputs", Json::array({Json::array({"x.png", byte_array(kPng)})}), "Q1/Q2: report.final");
  EXPECT_EQ(json_of(r), (dir / "Q1_Q2_ report_final").string());
  dlg->folder_answers.push_back(dir);
  r = save("save_converter_outputs", Json{output("x.png", kPng)}, "Q1/Q2: report.final");
  EXPECT_EQ(json_of(r), (dir / "Q1_Q2_ report_final-1").string());
  EXPECT_EQ(dlg->folder_requests.back().title, "Choose folder for converted files");
}

TEST_F(BatchOutputsTest, RefusalsCreateNoFolder) {
  struct Case {
    const char* command;
    Json files;
    std::string error;
  };
  // One bad output refuses the whole batch: a.pdf is fine in the third case, yet page1.png beside
  // it makes the split command fail. The name ".." is refused even though its content is a valid
  // PDF.
  const Case cases[] = {
      {"save_split_pdfs", Json::array(), "No PDF outputs"},
      {"save_converter_outputs", Json::array(), "No PDF outputs"},
      {"save_split_pdfs", Json{output("a.pdf", kPdf), output("page1.png", kPng)}, "Invalid converter output"},
      {"save_converter_outputs", Json{output("photo.jpeg", kJpg)}, "Invalid converter output"},
      {"save_converter_outputs", Json{output("..", kPdf)}, "Invalid converter output"},
  };
  for (const Case& c : cases) {
    // Each case gets a folder answer, so the picker succeeds and the error comes from checking the
    // outputs.
    dlg->folder_answers.push_back(dir);
    EXPECT_EQ(save(c.command, c.files, "Batch").error, c.error) << c.command;
  }
  // Checked after all the cases, so a folder left behind by any one of them would show here.
  EXPECT_EQ(list_names(dir), std::vector<std::string>{});
  // A cancelled picker answers null before any output is looked at.
  EXPECT_EQ(json_of(save("save_split_pdfs", Json::array(), "Batch")), nullptr);
  // A missing parent is the system's error.
  dlg->folder_answers.push_back(dir / "gone");
  EXPECT_EQ(save("save_split_pdfs", Json{output("a.pdf", kPdf)}, "Batch").error, "No such file or directory");
  // A bad record.
  EXPECT_EQ(save("save_split_pdfs", Json{Json{{"name", "a.pdf"}}}, "Batch").error,
            "invalid args `files` for command `save_split_pdfs`: missing field `bytes`");
}

TEST_F(BatchOutputsTest, FailureOnSecondFileRemovesWhatWasWritten) {
  // Two outputs that the file system names alike: the second cannot be created.
  dlg->folder_answers.push_back(dir);
  // The first a.pdf is written and the second meets it, because creating an output refuses an
  // existing file. The new folder "Twice" then has to go together with the file already in it.
  EXPECT_EQ(save("save_split_pdfs", Json{output("a.pdf", kPdf), output("a.pdf", kPdf)}, "Twice").error,
            "File exists");
  EXPECT_EQ(list_names(dir), std::vector<std::string>{});

  // The disk fills on the second file.
  std::vector<SplitOutput> outputs{{"one.pdf", to_bytes(kPdf)}, {"two.pdf", to_bytes("%PDF-" + std::string(9000, 'z'))}};
  std::string outcome = run_with_file_size_limit(4096, [&] {
    auto r = write_outputs_to_new_folder(dir, "Full", outputs, false);
    // The string alternative of the result carries the error text; the other one means success and
    // is reported as "written".
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "written";
  });
  EXPECT_EQ(outcome, "File too large");
  EXPECT_EQ(list_names(dir), std::vector<std::string>{});
  // The user's own files beside it are never touched.
  write_bytes(dir / "mine.txt", "keep");
  fs::create_directory(dir / "Full");
  // "Full" is taken now, so the run has to write into a numbered folder and may remove that one
  // only. The same name one.pdf is used here so that a clean-up in the wrong folder would be
  // caught.
  write_bytes(dir / "Full" / "one.pdf", "user file");
  run_with_file_size_limit(4096, [&] {
    write_outputs_to_new_folder(dir, "Full", outputs, false);
    return std::string();
  });
  EXPECT_EQ(list_names(dir), (std::vector<std::string>{"Full", "mine.txt"}));
  EXPECT_EQ(read_text(dir / "Full" / "one.pdf"), "user file");
}

TEST_F(BatchOutputsTest, ConverterInputs) {
  // The upper-case "JPEG" is accepted as an input, although photo.jpeg is refused as an output
  // name above.
  write_bytes(dir / "photo.JPEG", kJpg);
  write_bytes(dir / "anim.gif", "GIF89a");
  CommandResult r = call("read_converter_path", Json{{"path", (dir / "photo.JPEG").string()}});
  // Stops here on an error result, since the bytes compared next mean something only for this kind
  // of result.
  ASSERT_EQ(r.kind, CommandResult::Kind::JsonBytes) << r.error;
  EXPECT_EQ(r.bytes, to_bytes(kJpg));
  // The file exists, so this refusal comes from its type and not from a failed read.
  EXPECT_EQ(call("read_converter_path", Json{{"path", (dir / "anim.gif").string()}}).error, "Unsupported converter file");
  EXPECT_EQ(call("read_converter_path", Json{{"path", (dir / "missing.png").string()}}).error,
            "No such file or directory");

  // Neither file exists: the picker command hands the chosen paths on without opening them.
  // Reading is left to read_converter_path.
  dlg->open_answers.push_back({dir / "a.png", dir / "b.jpg"});
  EXPECT_EQ(json_of(call("pick_converter_paths", Json{{"images", true}})),
            (Json{(dir / "a.png").string(), (dir / "b.jpg").string()}));
  // No answer is queued, so this is a cancelled picker. It gives an empty list, unlike the folder
  // picker, which gives null.
  EXPECT_EQ(json_of(call("pick_converter_paths", Json{{"images", false}})), Json::array());
  ASSERT_EQ(dlg->open_requests.size(), 2u);
  EXPECT_EQ(dlg->open_requests[0].filters[0].name, "JPG / PNG images");
  EXPECT_EQ(dlg->open_requests[0].filters[0].extensions, (std::vector<std::string>{"jpg", "jpeg", "png"}));
  EXPECT_EQ(dlg->open_requests[1].filters.size(), 1u);
  EXPECT_EQ(dlg->open_requests[1].filters[0].name, "PDF documents");
  for (const auto& req : dlg->open_requests) {
    EXPECT_TRUE(req.multiple);
    EXPECT_FALSE(req.start_folder.has_value());
  }
}

}  // namespace
}  // namespace zarvo::test
