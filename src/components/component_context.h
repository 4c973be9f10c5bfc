// What the office component installation takes from outside: its compiled download location,
// version and digest, where the per-user components folder is, the extractor, its limits and the
// HTTPS settings. The program uses production_component_context(); tests build their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/integrity/tools_context.h"
#include "src/lib/poisonable_mutex.h"
#include "src/platform/https_client.h"

namespace zarvo::components {

// The single-flight guard of installations, shared by every call of one program run.
struct ComponentState {
  PoisonableMutex install_lock;
};

struct ComponentContext {
  std::string version;          // "26.8.1"
  std::string download_url;     // the package on the office suite's public download archive
  std::string package_sha256;   // lower-case hexadecimal SHA-256 of that package
  // The per-user data folder joined with "components"; none when the data folder is unknown.
  std::function<std::optional<std::filesystem::path>()> components_dir;
  platform::HttpsOptions https;                   // connect 20 s, whole request 3,600 s, 10 redirects
  std::uint64_t max_download_bytes = 1'073'741'824;
  std::chrono::milliseconds progress_interval{250};
  std::filesystem::path extractor;                // msiextract
  std::chrono::milliseconds extract_time_limit{900'000};
  std::chrono::milliseconds extract_poll{300};
  integrity::ToolsContext tools;                  // the office list and the office suite locator
  std::shared_ptr<ComponentState> state;
};

inline constexpr const char* kComponentVersion = "26.8.1";

ComponentContext production_component_context();

}  // namespace zarvo::components
