// The environment of the update tests: a scratch per-user data folder, an installation registered
// in a test registry, a test CA with an HTTPS server on loopback, manifests signed at test time
// with the test maker key, and a recording launcher in place of the elevated start.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/integrity/tool_inventory.h"
#include "src/platform/launcher.h"
#include "src/updates/update_context.h"
#include "tests/support/recording_app.h"
#include "tests/update_protocol/support/install_fixture.h"
#include "tests/update_protocol/support/token_builder.h"
#include "tests/updates/support/https_server.h"
#include "tests/updates/support/test_pki.h"

namespace zarvo::testing {

// Records every start; answers `accept`, and runs `on_start` first when set.
class RecordingLauncher : public platform::ElevatedLauncher {
 public:
  struct Start {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::string sha256;         // the digest the raised side is to check
    std::uint64_t bytes = 0;    // the size it is to check
    std::string program_bytes;  // the file's content at the moment of the start
  };
  bool start(const platform::ElevatedStart& request) override;

  std::vector<Start> starts;
  bool accept = true;
  std::function<void(const Start&)> on_start;
};

// A thread-safe application double for work whose events come from several threads.
class SyncRecordingApp : public test_support::RecordingApp {
 public:
  void emit_all(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    RecordingApp::emit_all(event, payload);
    times.push_back(std::chrono::steady_clock::now());
  }
  std::vector<std::chrono::steady_clock::time_point> times;  // of each event in `emitted`
  // The payloads of one event, in the order they were sent.
  std::vector<nlohmann::json> payloads(const std::string& event);
  // The route events' modes, in order.
  std::vector<std::string> routes();

 private:
  std::mutex mutex_;
};

// A Windows-style executable body: "MZ" then filler of the given size in all.
std::string exe_body(std::size_t size, char fill);

class UpdateEnv {
 public:
  UpdateEnv();

  ScratchDir& scratch() { return scratch_; }
  InstallFixture& install() { return install_; }
  HttpsServer& server() { return *server_; }
  const TestPki& pki() const { return pki_; }
  std::filesystem::path data_dir() const { return std::filesystem::path(scratch_.path()) / "data"; }
  std::filesystem::path updates_dir() const { return data_dir() / "updates"; }

  // A context for the running version. `installed`: the program runs from the registered
  // installation (else from a folder no uninstall key names). Every context of one env shares one
  // process state until new_run() starts a new one, as a restart does.
  updates::UpdateContext context(const std::string& running_version = "1.0.4", bool installed = true);
  void new_run() { state_ = std::make_shared<updates::UpdateState>(); }

  // Serves the manifest token at "/latest.jwt" (the configured manifest address).
  void serve_manifest(const std::string& token);
  // Serves a package body at `path` and answers its Package record.
  nlohmann::ordered_json serve_package(const std::string& path, const std::string& body);

  // Claims of version `version` with its full package served at "/full.exe", and with a delivery
  // from `base_version` (patch at "/patch.exe", base full package at "/base.exe") whose base file
  // is the installation's "java/bin/java" when `with_delivery`.
  nlohmann::ordered_json claims(const std::string& version = "1.0.5", bool with_delivery = true,
                                const std::string& base_version = "1.0.4");
  std::string sign(const nlohmann::ordered_json& claims) const;

  // The bodies served for the packages of claims().
  std::string full_body = exe_body(70'000, 'f');
  std::string patch_body = exe_body(9'000, 'p');
  std::string base_body = exe_body(50'000, 'b');
  std::string java_content = "java runtime for tests";

  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::vector<std::string> exits;  // one entry per scheduled exit
  // Each tool is a small folder beside a scratch program folder with its inventory list, so every
  // tool is ready; set_tool_list() replaces one list and keeps the others.
  integrity::ToolsContext tools;
  std::map<std::string, std::vector<integrity::Entry>> tool_lists;
  void set_tool_list(const std::string& id, std::vector<integrity::Entry> list);

 private:
  ScratchDir scratch_;
  InstallFixture install_;
  TestPki pki_;
  std::unique_ptr<HttpsServer> server_;
  std::shared_ptr<updates::UpdateState> state_ = std::make_shared<updates::UpdateState>();
};

// An inventory text with the given lists (the others empty).
std::string inventory_text(const std::map<std::string, std::vector<integrity::Entry>>& lists);

}  // namespace zarvo::testing
