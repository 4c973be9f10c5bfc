// What the update operations take from outside, and the state they share within one program run.
// The program uses production_update_context(); tests build their own with a test key, a test
// trust file for their HTTPS server, scratch folders and a recording launcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/integrity/tools_context.h"
#include "src/lib/app_handle.h"
#include "src/lib/poisonable_mutex.h"
#include "src/platform/https_client.h"
#include "src/platform/launcher.h"
#include "src/update_protocol/protocol_config.h"
#include "src/update_protocol/records.h"

namespace zarvo::updates {

// One downloaded update ready to be installed.
struct PreparedUpdate {
  std::filesystem::path file;                       // the executable to start
  std::string token;                                // the manifest token as verified
  std::optional<std::filesystem::path> follow_patch;  // phase "base" only: the patch to run next
  update::UpdatePhase phase = update::UpdatePhase::Full;
};

// Process-wide update state. Lock order: update lock, manifest cache, sequence store, prepared
// slot; each of the last three is held only to read or replace its content.
struct UpdateState {
  PoisonableMutex update_lock;     // single flight of download, install and resume; try-lock only
  PoisonableMutex cache_lock;
  std::optional<std::string> manifest_cache;  // the last verified manifest token
  PoisonableMutex sequence_lock;   // the read, compare and write of the sequence store
  PoisonableMutex slot_lock;
  std::optional<PreparedUpdate> prepared;
};

struct UpdateContext {
  update::ProtocolConfig protocol;   // verification key, update configuration, clock, registry
  std::string running_version;       // the program's own version, "a.b.c"
  std::function<std::optional<std::filesystem::path>()> running_executable;
  std::function<std::optional<std::filesystem::path>()> data_dir;  // the per-user data folder
  std::function<long()> process_id;
  platform::HttpsOptions check_https;     // 25 s in all, 5 redirects
  platform::HttpsOptions download_https;  // 3,600 s in all, 5 redirects
  std::uint64_t max_manifest_bytes = 131'072;
  std::chrono::milliseconds progress_interval{250};
  std::shared_ptr<platform::ElevatedLauncher> launcher;
  // Ends the program shortly after an update executable has started.
  std::function<void(AppHandle&)> schedule_exit;
  integrity::ToolsContext tools;
  std::shared_ptr<UpdateState> state;
};

UpdateContext production_update_context();

// Starts a detached thread that asks the application to exit with code 0 after `delay`.
void schedule_app_exit(AppHandle& app, std::chrono::milliseconds delay = std::chrono::milliseconds(500));

}  // namespace zarvo::updates
