// One update by the patch route from end to end, on an installation made by the install step:
// check, download of the patch, hand-over to a launcher that runs the test build of the patcher
// with the feed file, and the resume at the next start reporting "Update completed.".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "src/patch_engine/file_version.h"
#include "src/update_protocol/installation.h"
#include "src/update_protocol/version.h"
#include "src/updates/check_for_updates.h"
#include "src/updates/install_app_update.h"
#include "src/updates/prepare_update_download.h"
#include "src/updates/resume_app_update.h"
#include "tests/patch/support/pe_builder.h"
#include "tests/updates/support/install_step.h"
#include "tests/updates/support/run_program.h"
#include "tests/updates/support/update_env.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

std::string next_version(const std::string& version) {
  auto v = update::parse_version(version).value();
  ++v.patch;
  return update::version_text(v);
}

std::string installed_version(const fs::path& program_folder) {
  const int fd = ::open((program_folder / "zarvo-pdf.exe").c_str(), O_RDONLY | O_CLOEXEC);
  auto version = patch::product_version_of_fd(fd);
  ::close(fd);
  return version ? version.value() : version.error();
}

// A patch package: magic, the signed patch token and the new files' contents.
std::string patch_package(const std::string& base, const std::string& target, const nlohmann::ordered_json& base_files,
                          const std::vector<std::pair<std::string, std::string>>& files) {
  nlohmann::ordered_json claims = nlohmann::ordered_json::object();
  claims["schemaVersion"] = 1;
  claims["iss"] = "urn:zarvo:desktop-updates:development";
  claims["aud"] = "ZARUROZI-DESKTOP";
  claims["product"] = "ZARUROZI";
  claims["platform"] = "windows-x64";
  claims["baseVersion"] = base;
  claims["baseId"] = std::string(64, 'a');
  claims["version"] = target;
  claims["baseFiles"] = base_files;
  claims["files"] = nlohmann::ordered_json::array();
  for (const auto& [path, content] : files) {
    claims["files"].push_back({{"path", path}, {"bytes", content.size()}, {"sha256", sha256_of(content)}});
  }
  claims["iat"] = kTestNow - 100;
  claims["exp"] = kTestNow + 86'400;
  const std::string token = sign_rs256(maker_key(), token_header("zarvo-patch+jwt"), claims.dump());
  std::string out = "ZARUROZIPATCH2\n";
  for (int i = 0; i < 8; ++i) out += static_cast<char>((static_cast<std::uint64_t>(token.size()) >> (8 * i)) & 0xFF);
  out += token;
  for (const auto& [path, content] : files) out += content;
  return out;
}

TEST(EndToEndTest, PatchRouteFromCheckToCompletedUpdate) {
  InstalledPrefix installed;
  UpdateEnv env;
  const fs::path program = installed.program_folder();
  const std::string base = ZARVO_VERSION;
  const std::string target = next_version(base);
  ASSERT_EQ(installed_version(program), base);

  // The tool file the patch route requires unchanged.
  write_file((program / "java/bin/java").string(), env.java_content);
  const nlohmann::ordered_json base_files = nlohmann::ordered_json::array(
      {{{"path", "java/bin/java"}, {"bytes", env.java_content.size()}, {"sha256", sha256_of(env.java_content)}}});

  const std::string new_resource = program_image(target, 2'000, 3);
  const std::string package_path = env.scratch() / "patch-package.bin";
  write_file(package_path, patch_package(base, target, base_files,
                                         {{"zarvo-pdf.exe", new_resource}, {"notices/update.txt", "updated\n"}}));

  auto claims = env.claims(target, true, base);
  claims["delivery"]["baseId"] = std::string(64, 'a');
  claims["delivery"]["baseFiles"] = base_files;
  env.serve_manifest(env.sign(claims));

  // The program as installed: its executable in the program folder, the registry and program-files
  // folder of the installation.
  auto as_installed = [&](const std::string& version) {
    auto context = env.context(version);
    context.protocol.registry_root = installed.prefix / "registry";
    context.protocol.program_files_root = installed.prefix;
    const fs::path executable = program / "zarvo-pdf";
    context.running_executable = [executable] { return std::optional<fs::path>(executable); };
    return context;
  };

  // The launcher plays the maker's patch executable: it runs the patcher with the installation,
  // the package and the feed file it was given.
  const std::string plan = env.scratch() / "plan.json";
  write_file(plan, nlohmann::json({{"verificationKeyPem", maker_key().public_pem},
                                   {"registryRoot", (installed.prefix / "registry").string()},
                                   {"programFilesRoot", installed.prefix.string()},
                                   {"now", kTestNow}})
                       .dump());
  ProgramRun patcher;
  env.launcher->on_start = [&](const RecordingLauncher::Start& start) {
    ASSERT_EQ(start.args.size(), 5u);
    ASSERT_EQ(start.args[4].rfind("/ZARVOFEED=", 0), 0u);
    const std::string feed = start.args[4].substr(11);
    patcher = run_program(ZARVO_PATCH_TEST_BINARY, {program.string(), package_path, feed},
                          {{"ZARVO_PATCH_TEST_PLAN", plan}});
  };

  SyncRecordingApp app;
  auto context = as_installed(base);
  auto status = updates::check_for_updates_job(context);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ((*status)["updateMode"], "patch");
  auto downloaded = updates::prepare_update_download(context, app, false, false);
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(app.routes(), std::vector<std::string>({"patch"}));
  auto handed_over = updates::install_app_update_job(context, app);
  ASSERT_TRUE(handed_over) << handed_over.error();
  ASSERT_EQ(env.launcher->starts.size(), 1u);
  EXPECT_EQ(env.launcher->starts[0].program_bytes, env.patch_body);
  EXPECT_EQ(patcher.exit_code, 0) << patcher.out << patcher.err;
  EXPECT_EQ(env.exits.size(), 1u);

  // The patcher changed the installation and recorded the new version.
  EXPECT_EQ(installed_version(program), target);
  EXPECT_EQ(read_file((program / "notices/update.txt").string()), "updated\n");
  EXPECT_FALSE(fs::exists(program / ".zarvo-patch-transaction"));

  // The next start runs the new version and settles the pending record.
  env.new_run();
  SyncRecordingApp restarted;
  auto resumed = updates::resume_app_update_job(as_installed(target), restarted);
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ((*resumed)["notice"], "Update completed.");
  EXPECT_EQ((*resumed)["prepared"], false);
  EXPECT_EQ((*resumed)["update"]["currentVersion"], target);
  EXPECT_FALSE(fs::exists(env.updates_dir() / "pending-update.dpapi"));
}

}  // namespace
}  // namespace zarvo::testing
