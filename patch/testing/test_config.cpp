// Test build only: the configuration comes from the JSON plan named by ZARVO_PATCH_TEST_PLAN
// (verification key, registry and program-files roots, fixed clock, old rendering library digest
// and the fault plan). Without it the test build runs with the production values.
#include <cstdlib>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "patch/program_config.h"
#include "patch/testing/fault_plan.h"

namespace zarvo::patch {

PatcherConfig program_config() {
  PatcherConfig config = production_patcher_config();
  const char* plan_path = std::getenv("ZARVO_PATCH_TEST_PLAN");
  if (plan_path == nullptr) return config;
  std::ifstream in(plan_path);
  const nlohmann::json plan = nlohmann::json::parse(in);
  if (plan.contains("verificationKeyPem")) config.protocol.verification_key_pem = plan.at("verificationKeyPem");
  if (plan.contains("registryRoot")) config.protocol.registry_root = plan.at("registryRoot").get<std::string>();
  if (plan.contains("programFilesRoot")) config.protocol.program_files_root = plan.at("programFilesRoot").get<std::string>();
  if (plan.contains("now")) {
    const std::uint64_t now = plan.at("now");
    config.protocol.clock = [now] { return now; };
  }
  if (plan.contains("oldPdfiumSha256")) config.old_pdfium_sha256 = plan.at("oldPdfiumSha256");
  config.faults = std::make_shared<testing::FaultPlan>(testing::FaultPlan::from_json(plan));
  return config;
}

}  // namespace zarvo::patch
