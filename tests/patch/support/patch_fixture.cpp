/*
 * Sets up an installed program in a scratch folder, signs a manifest and a patch for it, runs the
 * patcher as a child process and judges what it left. A PatchSpec passes through claims, token and
 * package bytes, with hooks that let a test alter a stage. The package and manifest must be
 * written before a run. Afterwards the trace tells what the run did, and state() compares the disk
 * with the PatchSpec and old_files.
 */
#include "tests/patch/support/patch_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "src/patch_engine/display_version.h"
#include "src/update_protocol/text_codec.h"
#include "tests/patch/support/durability_check.h"
#include "tests/patch/support/pe_builder.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace zarvo::testing {

namespace fs = std::filesystem;

// old_files is both the source of the installed files and the reference state() compares with, so
// the two cannot drift apart here.
PatchFixture::PatchFixture() {
  old_files = {
      {"zarvo-pdf.exe", program_image("1.0.4", 3000, 1)},
      {"notices/a.txt", "old notice a\n"},
      {"notices/old.txt", "untouched notice\n"},
      {"java/bin/java.exe", "java runtime bytes"},
  };
  for (const auto& [path, content] : old_files) write_file(file(path), content);
  ::chmod(file("zarvo-pdf.exe").c_str(), 0755);
  // Size and hash come from the content just installed, so the base file named in both tokens
  // matches the disk. The default patch does not write this file.
  java_base = {"java/bin/java.exe", old_files["java/bin/java.exe"].size(), sha256_of(old_files["java/bin/java.exe"])};
  set_value(1, patch::kDisplayVersionValue, platform::kRegSz, utf16le("1.0.4"));
}

// The new program image differs from the installed one in version, overlay size (5000 against 3000
// bytes) and seed, so the two cannot be confused. "notices/old.txt" and the Java file are not
// listed.
PatchSpec PatchFixture::default_spec() const {
  PatchSpec spec;
  spec.files = {
      {"zarvo-pdf.exe", program_image("1.0.5", 5000, 2)},
      {"notices/a.txt", "new notice a, longer than before\n"},
      {"notices/new/c.txt", "brand new notice\n"},
  };
  return spec;
}

OrderedJson PatchFixture::patch_claims(const PatchSpec& spec) const {
  OrderedJson claims = OrderedJson::object();
  claims["schemaVersion"] = 1;
  claims["iss"] = "urn:zarvo:desktop-updates:development";
  claims["aud"] = "ZARUROZI-DESKTOP";
  claims["product"] = "ZARUROZI";
  claims["platform"] = "windows-x64";
  claims["baseVersion"] = spec.base_version;
  // manifest_claims uses the same value, so the two tokens agree unless a hook edits one.
  claims["baseId"] = std::string(64, 'a');
  claims["version"] = spec.version;
  claims["baseFiles"] = OrderedJson::array(
      {OrderedJson{{"path", java_base.path}, {"bytes", java_base.bytes}, {"sha256", java_base.sha256}}});
  OrderedJson files = OrderedJson::array();
  // Lists the files in the order in which package_bytes appends their contents; both loops must
  // keep walking spec.files alike.
  for (const auto& f : spec.files) {
    files.push_back(OrderedJson{{"path", f.path}, {"bytes", f.content.size()}, {"sha256", sha256_of(f.content)}});
  }
  claims["files"] = files;
  // The patch is valid from 100 seconds before kTestNow until a day after it. write_plan hands the
  // same kTestNow to the patcher, so the real clock does not matter.
  claims["iat"] = kTestNow - 100;
  claims["exp"] = kTestNow + 86'400;
  // Runs last, so a test can override or remove any claim before the token is signed.
  if (spec.edit_patch_claims) spec.edit_patch_claims(claims);
  return claims;
}

// Starts from valid claims and replaces the version and base fields, so that the manifest
// describes the same step as patch_claims.
OrderedJson PatchFixture::manifest_claims(const PatchSpec& spec) const {
  OrderedJson claims = valid_manifest_claims(kTestNow, true);
  claims["version"] = spec.version;
  claims["delivery"]["baseVersion"] = spec.base_version;
  claims["delivery"]["baseFull"]["version"] = spec.base_version;
  claims["delivery"]["baseId"] = std::string(64, 'a');
  claims["delivery"]["baseFiles"] = OrderedJson::array(
      {OrderedJson{{"path", java_base.path}, {"bytes", java_base.bytes}, {"sha256", java_base.sha256}}});
  if (spec.edit_manifest_claims) spec.edit_manifest_claims(claims);
  return claims;
}

std::string PatchFixture::manifest_token(const PatchSpec& spec) const {
  return sign_rs256(maker_key(), token_header("zarvo-update+jwt"), manifest_claims(spec).dump());
}

// Lays out a marker line, the token length in eight bytes, the token, then the file contents
// without separators; their boundaries follow from the sizes in the claims. The length has its
// lowest byte first: 1000 is written as E8 03 and six zero bytes.
std::string PatchFixture::package_bytes(const PatchSpec& spec) const {
  const std::string token = sign_rs256(maker_key(), spec.patch_header, patch_claims(spec).dump());
  std::string out = "ZARUROZIPATCH2\n";
  std::uint64_t length = token.size();
  for (int i = 0; i < 8; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  out += token;
  for (const auto& f : spec.files) out += f.content;
  // Works on the finished bytes, after signing, so a change made here is not covered by a new
  // signature or new hashes.
  if (spec.edit_package) spec.edit_package(out);
  return out;
}

std::string PatchFixture::write_package(const PatchSpec& spec) const {
  write_file(package_path(), package_bytes(spec));
  return package_path();
}

std::string PatchFixture::write_manifest(const PatchSpec& spec) const {
  write_file(manifest_path(), manifest_token(spec) + "\r\n");
  return manifest_path();
}

patch::PatcherConfig PatchFixture::patcher_config() const {
  patch::PatcherConfig c;
  c.protocol = config();
  c.old_pdfium_sha256 = std::string(64, '0');
  return c;
}

// The patcher runs in another process, so the test key, folders and time reach it through this
// file. These keys are set after the copy and replace entries of the same name in faults.
std::string PatchFixture::write_plan(const nlohmann::json& faults, const std::string& name) const {
  nlohmann::json plan = faults;
  plan["verificationKeyPem"] = maker_key().public_pem;
  plan["registryRoot"] = registry_root();
  plan["programFilesRoot"] = program_files();
  plan["now"] = kTestNow;
  const std::string path = root() + "/" + name;
  write_file(path, plan.dump());
  return path;
}

// Numbers repeated points: a trace reaching a, b, a gives (a,1), (b,1), (a,2), so a pair names one
// moment of the run.
std::vector<std::pair<std::string, int>> PatchFixture::PatcherRun::points() const {
  std::vector<std::pair<std::string, int>> out;
  std::map<std::string, int> hits;
  for (const auto& line : trace) {
    if (line.rfind("point ", 0) != 0) continue;
    const std::string name = line.substr(6);
    out.emplace_back(name, ++hits[name]);
  }
  return out;
}

std::vector<std::string> PatchFixture::PatcherRun::durability_breaches() const {
  // The qualifier is needed: inside this member the plain name would find the member itself.
  return testing::durability_breaches(trace);
}

bool PatchFixture::PatcherRun::reached(const std::string& point) const {
  for (const auto& line : trace) {
    if (line == "point " + point) return true;
  }
  return false;
}

PatchFixture::PatcherRun PatchFixture::run_test_patcher(const nlohmann::json& faults, bool with_manifest) const {
  // Shared by all fixtures of the process, so repeated runs get new trace and plan names. It is
  // raised once per run, and the plan name below reuses that number.
  static int counter = 0;
  const std::string trace_path = root() + "/trace-" + std::to_string(++counter) + ".txt";
  nlohmann::json plan = faults;
  plan["trace"] = trace_path;
  const std::string plan_path = write_plan(plan, "plan-" + std::to_string(counter) + ".json");
  const std::string manifest = with_manifest ? manifest_path() : root() + "/missing-manifest.jwt";
  const ProcessResult process =
      run_process(test_patcher_path(), {install_dir(), package_path(), manifest}, {{"ZARVO_PATCH_TEST_PLAN", plan_path}});
  PatcherRun run;
  run.exit_code = process.exit_code;
  run.output = process.out + process.err;
  // A process that ended before it opened its trace leaves trace and result empty, and the exit
  // code is then what remains to judge.
  if (fs::exists(trace_path)) {
    std::ifstream in(trace_path);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("result ", 0) == 0) run.result = line.substr(7);
      run.trace.push_back(line);
    }
  }
  // A planned I/O failure may leave a flush out on purpose; every other run keeps the order.
  if (!faults.contains("io")) {
    for (const auto& breach : run.durability_breaches()) ADD_FAILURE() << "durability: " << breach;
  }
  return run;
}

// Both answers start as true and each file can rule them out: one file new and another still old
// leaves neither, which is Mixed. Old is tested first, so a PatchSpec whose contents equal the
// installed ones, or one without files, counts as Old.
PatchFixture::State PatchFixture::state(const PatchSpec& spec) const {
  bool all_old = true;
  bool all_new = true;
  for (const auto& f : spec.files) {
    const std::string path = file(f.path);
    const bool present = exists_nofollow(path);
    const std::string content = present ? read_file(path) : std::string();
    all_new = all_new && present && content == f.content;
    auto old = old_files.find(f.path);
    // A file the patch adds counts as old while it is absent; a replaced file must be present with
    // its earlier content.
    all_old = all_old && (old == old_files.end() ? !present : present && content == old->second);
  }
  if (all_old) return State::Old;
  if (all_new) return State::New;
  return State::Mixed;
}

const char* state_name(PatchFixture::State state) {
  switch (state) {
    case PatchFixture::State::Old:
      return "old";
    case PatchFixture::State::New:
      return "new";
    case PatchFixture::State::Mixed:
      return "mixed";
  }
  return "?";
}

// Output goes to files and not pipes, so the child cannot block on a full pipe while the parent
// just waits. The program is taken as a path and not searched for on PATH.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  ScratchDir capture;
  const std::string out_path = capture / "out";
  const std::string err_path = capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, so it must be complete by now; growing it later could move
  // the strings. The same holds for env_text below.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ProcessResult result;
  // If the start fails, exit_code keeps its -1, the same value as for a child ended by a signal.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

// Resolves symbolic links first, and throws if the folder is missing or cannot be opened. The open
// handle is moved into the returned InstallDir.
patch::InstallDir open_installation(const PatchFixture& fixture, const patch::PatcherConfig& config) {
  const std::string canonical = fs::canonical(fixture.install_dir()).string();
  auto fd = patch::open_dir_path(config, canonical);
  if (!fd) throw std::runtime_error(fd.error());
  return patch::InstallDir{canonical, std::move(fd).value()};
}

std::string test_patcher_path() { return ZARVO_PATCH_TEST_BINARY; }
std::string shipped_patcher_path() { return ZARVO_PATCH_BINARY; }

}  // namespace zarvo::testing
