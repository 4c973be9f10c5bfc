// The commands as the program registers them: every command of updates, tool files and the office
// component has its body (none answers that it is not available yet), with the failure code its
// task answers when it fails inside.
#include <gtest/gtest.h>

#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "tests/updates/support/update_env.h"

namespace zarvo::testing {
namespace {

TEST(UpdateCommandRegistrationTest, EveryCommandHasItsBodyAndTaskFailureCode) {
  CommandTable table;
  register_update_commands(table);
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"check_for_updates", ""},
      {"download_app_update", "UPDATE_DOWNLOAD_FAILED"},
      {"install_app_update", "UPDATE_INSTALL_FAILED"},
      {"resume_app_update", "UPDATE_INSTALL_FAILED"},
      {"repair_app_files", "UPDATE_DOWNLOAD_FAILED"},
      {"has_pending_app_update", ""},
      {"defer_app_update", ""},
      {"inspect_tool_files", "COMPONENT_CHECK_FAILED"},
      {"office_component_status", ""},
      {"install_office_component", "COMPONENT_INSTALL_FAILED"},
  };
  // The program's own context: the per-user data folder is the test's private one, nothing is
  // prepared or pending, and no tool folder is shipped. The system's packages vouch for the office
  // suite, Java and WebKitGTK, but nothing for the PDF/A validator, so a repair through the
  // installer is due; with no check made in this run it asks for one. The check is left out: it
  // would ask the maker's server.
  const std::map<std::string, std::string> answers = {
      {"download_app_update", "\"UPDATE_CHECK_REQUIRED\""},
      {"install_app_update", "\"UPDATE_CHECK_REQUIRED\""},
      {"resume_app_update", R"({"prepared":false,"notice":"","update":null})"},
      {"repair_app_files", "\"UPDATE_CHECK_REQUIRED\""},
      {"has_pending_app_update", "false"},
      {"defer_app_update", "null"},
  };
  ManagedStates states;
  SyncRecordingApp app;
  for (const auto& [name, code] : commands) {
    const CommandEntry* entry = table.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->task_failure_code, code) << name;
    if (name == "check_for_updates") continue;
    CommandCall call;
    call.name = name;
    call.window = "main";
    call.args = nlohmann::json::object();
    CommandResult result = run_command(*entry, call, states, app);
    const std::string text = result.is_error() ? "\"" + result.error + "\"" : result.json_dump();
    EXPECT_EQ(text.find("not available yet"), std::string::npos) << name << ": " << text;
    if (auto it = answers.find(name); it != answers.end()) {
      EXPECT_EQ(text, it->second) << name;
    }
  }
}

}  // namespace
}  // namespace zarvo::testing
