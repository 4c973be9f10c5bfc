// Benchmark, run by hand: applying 200 files of 300 MB in all to an installation, against copying
// the same files with cp and sync. A patch names at most 64 files, so the 200 files arrive as four
// chained patches of 50 (the program and 49 notices each). Prints each timing and the ratio.
//
// Run by hand through bench/patch/run.sh [build-folder] [rounds].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "src/patch_engine/display_version.h"
#include "src/patch_engine/run_patcher.h"
#include "tests/patch/support/pe_builder.h"
#include "tests/update_protocol/support/install_fixture.h"

namespace {

using namespace zarvo::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Also the length of the version chain: patch 0 takes 2.0.0 to 2.0.1 and patch 3 ends at 2.0.4.
constexpr int kPatches = 4;
constexpr int kFilesPerPatch = 50;
constexpr std::size_t kFileBytes = 1'500'000;  // 200 x 1.5 MB = 300 MB

// The step is the number of patches already applied, so patch n goes from version_of(n) to
// version_of(n + 1).
std::string version_of(int step) { return "2.0." + std::to_string(step); }

// Content depends only on the three arguments, so main can rebuild the expected bytes instead of
// keeping them. Generation 0 is the old file and 1 the new one. The seeds stay distinct while
// index is below 100 and generation below 10: notice(3, 49, 1) uses 3000 + 490 + 1 + 1 = 3492. The
// added 1 keeps the seed from being zero, a state this xorshift generator could never leave.
std::string notice(int patch, int index, int generation) {
  std::string content(kFileBytes, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(patch * 1000 + index * 10 + generation + 1);
  for (auto& c : content) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return content;
}

// Each patch has its own set folder, so no notice is replaced by two patches.
std::string notice_path(int patch, int index) {
  return "notices/set" + std::to_string(patch) + "/notice-" + std::to_string(index) + ".txt";
}

// Everything one round needs. packages[n] and manifests[n] belong together, and their order is the
// order in which the patches must be applied. All these paths lie under the root of fx.
struct Prepared {
  InstallFixture fx;
  std::vector<std::string> packages;
  std::vector<std::string> manifests;
  std::string copy_source;  // the 200 new files, laid out as in the installation
};

void write_prepared(Prepared& p) {
  // The installation at 2.0.0, with an old copy of every file the patches replace.
  write_file(p.fx.file("zarvo-pdf.exe"), program_image(version_of(0), kFileBytes, 0));
  write_file(p.fx.file("java/bin/java.exe"), "java");
  for (int patch = 0; patch < kPatches; ++patch) {
    for (int i = 1; i < kFilesPerPatch; ++i) write_file(p.fx.file(notice_path(patch, i)), notice(patch, i, 0));
  }
  // No patch replaces java.exe, so this one hash stays valid as the base file of all four patches.
  // The 4 is the length of its content, "java".
  const zarvo::update::FileHash java{"java/bin/java.exe", 4, sha256_of("java")};
  p.copy_source = p.fx.root() + "/copy-source";
  for (int patch = 0; patch < kPatches; ++patch) {
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("zarvo-pdf.exe", program_image(version_of(patch + 1), kFileBytes, static_cast<std::uint8_t>(patch + 1)));
    // Index 0 stands for the program added above, so counting from 1 gives 49 notices and 50 files
    // in all.
    for (int i = 1; i < kFilesPerPatch; ++i) files.emplace_back(notice_path(patch, i), notice(patch, i, 1));

    OrderedJson claims = OrderedJson::object();
    claims["schemaVersion"] = 1;
    claims["iss"] = "urn:zarvo:desktop-updates:development";
    claims["aud"] = "ZARUROZI-DESKTOP";
    claims["product"] = "ZARUROZI";
    claims["platform"] = "windows-x64";
    claims["baseVersion"] = version_of(patch);
    claims["baseId"] = std::string(64, 'a');
    claims["version"] = version_of(patch + 1);
    claims["baseFiles"] = OrderedJson::array({OrderedJson{{"path", java.path}, {"bytes", java.bytes}, {"sha256", java.sha256}}});
    OrderedJson list = OrderedJson::array();
    // The package body holds the contents back to back without names or separators. This list must
    // therefore have the same order and sizes as the body, which is why both loops walk the same
    // vector.
    for (const auto& [path, content] : files) {
      list.push_back(OrderedJson{{"path", path}, {"bytes", content.size()}, {"sha256", sha256_of(content)}});
    }
    claims["files"] = list;
    claims["iat"] = kTestNow - 100;
    claims["exp"] = kTestNow + 86'400;
    const std::string token = sign_rs256(maker_key(), token_header("zarvo-patch+jwt"), claims.dump());
    // Package layout: a text line, the token length as 8 bytes with the lowest first, the token,
    // then the file contents. A length of 1000 (0x3E8) is written as E8 03 followed by six zero
    // bytes.
    std::string package = "ZARUROZIPATCH2\n";
    for (int i = 0; i < 8; ++i) package += static_cast<char>((static_cast<std::uint64_t>(token.size()) >> (8 * i)) & 0xFF);
    package += token;
    for (const auto& [path, content] : files) {
      package += content;
      write_file(p.copy_source + "/" + path, content);
    }
    const std::string package_path = p.fx.root() + "/patch-" + std::to_string(patch) + ".bin";
    write_file(package_path, package);
    p.packages.push_back(package_path);

    // The versions, baseId and baseFiles set here repeat the values in the patch's own claims;
    // change them in both places together.
    OrderedJson manifest = valid_manifest_claims(kTestNow, true);
    manifest["version"] = version_of(patch + 1);
    manifest["delivery"]["baseVersion"] = version_of(patch);
    manifest["delivery"]["baseFull"]["version"] = version_of(patch);
    manifest["delivery"]["baseId"] = std::string(64, 'a');
    manifest["delivery"]["baseFiles"] = claims["baseFiles"];
    const std::string manifest_path = p.fx.root() + "/manifest-" + std::to_string(patch) + ".jwt";
    write_file(manifest_path, sign_rs256(maker_key(), token_header("zarvo-update+jwt"), manifest.dump()));
    p.manifests.push_back(manifest_path);
  }
}

// Writes everything out and lets the machine come to rest, so that neither timing pays for the
// preparation's writes.
void settle() {
  (void)std::system("sync");
  std::this_thread::sleep_for(std::chrono::seconds(2));
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Moves the installation from 2.0.0 to 2.0.4, so a Prepared can be used for one call only.
// Building the config and settling stay outside the timing, and a failed patch ends the whole
// benchmark because the next one builds on its version.
double time_patches(Prepared& p) {
  zarvo::patch::PatcherConfig config;
  config.protocol = p.fx.config();
  settle();
  const auto start = Clock::now();
  for (int patch = 0; patch < kPatches; ++patch) {
    const auto outcome = zarvo::patch::patch_main({p.fx.install_dir(), p.packages[patch], p.manifests[patch]}, config);
    if (outcome.exit_code != 0) {
      std::fprintf(stderr, "patch %d failed: %s\n", patch, outcome.error_code.c_str());
      std::exit(1);
    }
  }
  return seconds_since(start);
}

// Reads the copy source and leaves the installation alone, so it can run before time_patches on
// the same Prepared. Deleting the target is not timed.
double time_copy(const Prepared& p, int round) {
  const std::string target = p.fx.root() + "/copy-target-" + std::to_string(round);
  settle();
  const auto start = Clock::now();
  // The sync is inside the timed command, so the copy also pays for writing its data out; && makes
  // a failed cp fail the command.
  const std::string command = "cp -r '" + p.copy_source + "' '" + target + "' && sync";
  if (std::system(command.c_str()) != 0) std::exit(1);
  const double elapsed = seconds_since(start);
  fs::remove_all(target);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    // Built anew each round, because the patches have to start from an installation at 2.0.0.
    Prepared p;
    write_prepared(p);
    const double copy = time_copy(p, round);
    const double patch = time_patches(p);
    // The last notice of the last patch: finding its new content shows that the end of the chain
    // was written. This runs outside both timings.
    if (zarvo::testing::read_file(p.fx.file("notices/set3/notice-49.txt")) != notice(3, 49, 1)) {
      std::fprintf(stderr, "the installation does not hold the new files\n");
      return 1;
    }
    ratios.push_back(patch / copy);
    std::printf("round %d: patch %.3f s, cp+sync %.3f s, ratio %.2f\n", round + 1, patch, copy, patch / copy);
  }
  std::sort(ratios.begin(), ratios.end());
  // With an even number of rounds this is the upper middle value: ratios 1.40 and 1.80 give 1.80.
  std::printf("median ratio patch / (cp + sync): %.2f (target: at most 2.00)\n", ratios[ratios.size() / 2]);
  std::printf("RATIO patch_vs_cp_sync %.2f\n", ratios[ratios.size() / 2]);
  return 0;
}
