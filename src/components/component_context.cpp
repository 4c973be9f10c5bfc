#include "src/components/component_context.h"

#include "src/conversion/office/office_component_folder.h"

namespace zarvo::components {

namespace {

// The package of the component's office suite release on the suite's public download archive.
constexpr const char* kDownloadUrl =
    "https://downloadarchive.documentfoundation.org/libreoffice/old/26.8.1.1/win/x86_64/"
    "LibreOffice_26.8.1.1_Win_x86-64.msi";

// The SHA-256 of that package. The package is not published yet, so its digest is not known here;
// until it is filled in, no download matches and every installation stops with
// COMPONENT_CHECKSUM_FAILED instead of extracting an unverified package.
constexpr const char* kPackageSha256 = "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace

ComponentContext production_component_context() {
  ComponentContext context;
  context.version = kComponentVersion;
  context.download_url = kDownloadUrl;
  context.package_sha256 = kPackageSha256;
  // The conversion back-end's component folder is "<data folder>/components/LibreOffice-<version>".
  context.components_dir = []() -> std::optional<std::filesystem::path> {
    auto folder = zarvo::office_component_folder();
    if (!folder) return std::nullopt;
    return folder->parent_path();
  };
  context.https.connect_timeout = std::chrono::seconds(20);
  context.https.total_timeout = std::chrono::seconds(3'600);
  context.https.max_redirects = 10;
  context.extractor = "/usr/bin/msiextract";
  context.tools = integrity::production_tools_context();
  static const auto state = std::make_shared<ComponentState>();
  context.state = state;
  return context;
}

}  // namespace zarvo::components
