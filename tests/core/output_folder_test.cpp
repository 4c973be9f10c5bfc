// output_folder, choose_output_folder and the start folder of every save dialog.
#include "src/lib/storage.h"
#include "tests/core/test_support.h"

namespace zarvo::test {
namespace {

class OutputFolderTest : public CoreTest {
 protected:
  fs::path setting() { return app_data_file("output-folder.txt"); }
  Json status() { return json_of(call("output_folder")); }
  // The start folder that the next save dialog gets.
  std::optional<fs::path> save_dialog_start() {
    call("save_zip_as", Json{{"name", "a.zip"}, {"bytes", byte_array("PK\x03\x04")}});
    return dlg->save_requests.back().start_folder;
  }
};

TEST_F(OutputFolderTest, StatusFollowsTheStoredFolder) {
  const std::string downloads = downloads_dir().string();
  EXPECT_EQ(call("output_folder").json_dump(), "{\"path\":\"" + downloads + "\",\"customized\":false}");

  fs::path chosen = dir / "Out";
  fs::create_directory(chosen);
  struct Case {
    const char* what;
    std::optional<std::string> content;  // none: no file
    Json path;
    bool customized;
  };
  const Case cases[] = {
      {"no file", std::nullopt, downloads, false},
      {"empty file", "", downloads, false},
      {"existing folder", chosen.string(), chosen.string(), true},
      {"deleted folder", (dir / "Deleted").string(), downloads, true},
      {"trailing line end", chosen.string() + "\n", downloads, true},
  };
  for (const Case& c : cases) {
    fs::remove(setting());
    if (c.content) write_bytes(setting(), *c.content);
    EXPECT_EQ(status(), (Json{{"path", c.path}, {"customized", c.customized}})) << c.what;
    EXPECT_EQ(save_dialog_start(), fs::path(c.path.get<std::string>())) << c.what;
  }

  // Not UTF-8: the command fails with the reader's text, dialogs still open in Downloads.
  write_bytes(setting(), std::string("/tmp/\xff\xfe"));
  EXPECT_EQ(call("output_folder").error, "stream did not contain valid UTF-8");
  EXPECT_EQ(save_dialog_start(), downloads_dir());

  // Neither a usable custom folder nor a Downloads folder: path is null, dialogs get no start.
  fs::remove(setting());
  fs::remove(downloads_dir());
  EXPECT_EQ(status(), (Json{{"path", nullptr}, {"customized", false}}));
  EXPECT_EQ(save_dialog_start(), std::nullopt);
}

TEST_F(OutputFolderTest, ChooseStoresPickedFolderCancelKeepsItResetEmptiesIt) {
  // Cancel before any choice: nothing is written.
  EXPECT_EQ(json_of(call("choose_output_folder", Json{{"reset", false}})),
            (Json{{"path", downloads_dir().string()}, {"customized", false}}));
  EXPECT_FALSE(fs::exists(setting()));
  ASSERT_EQ(dlg->folder_requests.size(), 1u);
  EXPECT_EQ(dlg->folder_requests[0].start_folder, downloads_dir());

  fs::path chosen = dir / "Exports ไทย";
  fs::create_directory(chosen);
  dlg->folder_answers.push_back(chosen);
  EXPECT_EQ(json_of(call("choose_output_folder", Json{{"reset", false}})),
            (Json{{"path", chosen.string()}, {"customized", true}}));
  EXPECT_EQ(read_text(setting()), chosen.string());
  EXPECT_EQ(dlg->folder_requests.back().start_folder, downloads_dir());

  // The next picker starts in the chosen folder; cancelling it keeps the choice.
  EXPECT_EQ(json_of(call("choose_output_folder", Json{{"reset", false}}))["customized"], true);
  EXPECT_EQ(dlg->folder_requests.back().start_folder, chosen);
  EXPECT_EQ(read_text(setting()), chosen.string());

  // Reset leaves an empty file.
  EXPECT_EQ(json_of(call("choose_output_folder", Json{{"reset", true}})),
            (Json{{"path", downloads_dir().string()}, {"customized", false}}));
  EXPECT_TRUE(fs::exists(setting()));
  EXPECT_EQ(read_text(setting()), "");
  EXPECT_EQ(dlg->folder_requests.size(), 3u);  // reset shows no dialog

  EXPECT_EQ(call("choose_output_folder", Json::object()).error,
            "invalid args `reset` for command `choose_output_folder`: command choose_output_folder missing required key reset");
}

TEST_F(OutputFolderTest, FailedSettingWriteKeepsThePreviousChoice) {
  fs::path chosen = dir / "Kept";
  fs::create_directory(chosen);
  write_bytes(setting(), chosen.string());
  // The data folder cannot take new files: the write fails with the system's text.
  std::string outcome = run_with_file_size_limit(0, [&] {
    CommandResult r = call("choose_output_folder", Json{{"reset", true}});
    return r.is_error() ? r.error : r.json_dump();
  });
  // An empty file fits any size limit: the reset succeeds even so.
  EXPECT_EQ(outcome, "{\"path\":\"" + downloads_dir().string() + "\",\"customized\":false}");
  write_bytes(setting(), chosen.string());
  fs::path other = dir / "Other";
  fs::create_directory(other);
  dlg->folder_answers.push_back(other);
  outcome = run_with_file_size_limit(3, [&] {
    CommandResult r = call("choose_output_folder", Json{{"reset", false}});
    return r.is_error() ? r.error : r.json_dump();
  });
  EXPECT_EQ(outcome, "File too large");
  EXPECT_EQ(read_text(setting()), chosen.string());
  EXPECT_EQ(list_names(setting().parent_path()), std::vector<std::string>{"output-folder.txt"});
}

}  // namespace
}  // namespace zarvo::test
