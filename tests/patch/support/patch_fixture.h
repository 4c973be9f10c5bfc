// An installed zarvo-pdf with a patch for it: the old files, the manifest and patch tokens signed
// with the test key, the package file, and helpers to run the patcher and judge the result.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/patch_engine/install_tree.h"
#include "src/patch_engine/patcher_config.h"
#include "tests/update_protocol/support/install_fixture.h"
#include "tests/update_protocol/support/token_builder.h"

namespace zarvo::testing {

struct PatchFile {
  std::string path;
  std::string content;
};

struct PatchSpec {
  std::string base_version = "1.0.4";
  std::string version = "1.0.5";
  std::vector<PatchFile> files;                          // the new contents, in package order
  std::function<void(OrderedJson&)> edit_patch_claims;   // applied before signing
  std::function<void(OrderedJson&)> edit_manifest_claims;
  std::string patch_header = token_header("zarvo-patch+jwt");
  std::function<void(std::string&)> edit_package;        // applied to the finished package bytes
};

class PatchFixture : public InstallFixture {
 public:
  // Installs version 1.0.4: "zarvo-pdf.exe", "notices/a.txt", "notices/old.txt" and the tool file
  // "java/bin/java.exe", and records DisplayVersion 1.0.4.
  PatchFixture();

  // Replaces "zarvo-pdf.exe", changes "notices/a.txt" and adds "notices/new/c.txt".
  PatchSpec default_spec() const;

  OrderedJson patch_claims(const PatchSpec& spec) const;
  OrderedJson manifest_claims(const PatchSpec& spec) const;
  std::string manifest_token(const PatchSpec& spec) const;
  std::string package_bytes(const PatchSpec& spec) const;

  // Writes "patch.bin" and "manifest.jwt" into the scratch folder and returns their paths.
  std::string write_package(const PatchSpec& spec) const;
  std::string write_manifest(const PatchSpec& spec) const;
  std::string package_path() const { return root() + "/patch.bin"; }
  std::string manifest_path() const { return root() + "/manifest.jwt"; }

  // The configuration for running the engine in this process.
  patch::PatcherConfig patcher_config() const;
  // A plan file for the test build of the patcher, with the given fault actions merged in.
  std::string write_plan(const nlohmann::json& faults = nlohmann::json::object(), const std::string& name = "plan.json") const;

  // Runs the test build of the patcher with the fault plan on the fixture's package and manifest
  // (written beforehand), or with a manifest file that does not exist (a run that only settles
  // what it finds). Each run gets a fresh trace. Every run without an injected I/O fault must keep
  // the durability order on its trace (durability_check.h); a breach fails the calling test.
  struct PatcherRun {
    int exit_code = -1;
    std::vector<std::string> trace;  // "point <name>", "io <op>", "crash", "fail", "io-fault", "result <code>"
    std::string result;              // the run's error code, "OK", or "" when it did not finish
    std::string output;              // everything written to standard output and error
    std::vector<std::string> durability_breaches() const;
    // (point, hit) pairs in the order they were reached.
    std::vector<std::pair<std::string, int>> points() const;
    bool reached(const std::string& point) const;
  };
  PatcherRun run_test_patcher(const nlohmann::json& faults = nlohmann::json::object(), bool with_manifest = true) const;
  // A plan that leaves the flushes out: the page cache outlives the test build's process, so runs
  // that only count states need not pay for them; the flush calls are still made and counted.
  static inline const nlohmann::json kNoFlush = {{"flushes", false}};

  enum class State { Old, New, Mixed };
  // Old when every file the PatchSpec writes holds its old content (or is absent when it was new),
  // New when every one holds the PatchSpec's content; Mixed otherwise.
  State state(const PatchSpec& spec) const;
  std::map<std::string, std::string> old_files;
  update::FileHash java_base;
};

struct ProcessResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs a program with the arguments and extra environment variables, standard input from
// /dev/null, and collects its exit code and output.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {});

// A handle on the fixture's installation folder, as the patcher opens it.
patch::InstallDir open_installation(const PatchFixture& fixture, const patch::PatcherConfig& config);

std::string test_patcher_path();     // the test build, zarvo-patch-test
std::string shipped_patcher_path();  // the shipped zarvo-patch

const char* state_name(PatchFixture::State state);

}  // namespace zarvo::testing
