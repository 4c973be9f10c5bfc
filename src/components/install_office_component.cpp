/*
 * Installs the office component in stages, each of which can end the run with a component code:
 * take the install lock, stop if the office tool already checks out, obtain a package with the
 * right digest, extract it, complete and verify the tree, then swap it in. The download, the
 * extraction and the staging tree get random names inside the components folder, so moving them on
 * is a rename and not a copy. The office jobs map is locked just for the swap, which leaves
 * conversions free to run during the long download and extraction. The functions at the end wrap
 * the answers for the command layer.
 */
#include "src/components/install_office_component.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "src/components/component_codes.h"
#include "src/components/component_download.h"
#include "src/components/msi_extract.h"
#include "src/components/office_component.h"
#include "src/components/swap_component_folder.h"
#include "src/integrity/inspect_tools.h"
#include "src/integrity/verify_tool_entries.h"
#include "src/lib/file_io.h"
#include "src/lib/text_rules.h"
#include "src/lib/uuid.h"

namespace zarvo::components {

namespace fs = std::filesystem;
using update::Error;

namespace {

// stat follows links, so a link to a regular file counts; a dangling link, a folder or a missing
// path gives false.
bool is_file_following_links(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies the runtime libraries of "System64" ("*.dll", any case) into "program", replacing files
// of the same name. A missing "System64" folder or an unreadable listing entry is skipped.
update::Status copy_runtime_libraries(const fs::path& tree) {
  std::error_code ec;
  fs::directory_iterator it(tree / "System64", ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& item = it->path();
    if (!ascii_iequals(path_extension(item.filename().string()), "dll") || !is_file_following_links(item)) continue;
    std::error_code copy_error;
    fs::copy_file(item, tree / "program" / item.filename(), fs::copy_options::overwrite_existing, copy_error);
    // Unlike a missing source folder, a failed copy ends the install, because the tree would lack
    // a library it was meant to get.
    if (copy_error) return Error{codes::kInstallFailed};
  }
  return {};
}

}  // namespace

update::Result<nlohmann::ordered_json> run_office_component_install(AppHandle& app, OfficeJobs& office_jobs,
                                                                   const ComponentContext& context) {
  PoisonableMutex::Guard guard;
  // An answer other than Taken gives kInstallBusy, so a second install is refused, as is one that
  // meets a poisoned lock. The guard lives until the function returns and so covers the steps
  // below.
  if (context.state->install_lock.try_take(guard) != PoisonableMutex::Take::Taken) return Error{codes::kInstallBusy};

  emit_component_progress(app, "checking", 0, std::nullopt);
  // A ready tool ends the run here, before a folder is created or a byte is downloaded.
  if (integrity::check_office_tool(app, context.tools).state == "ready") {
    emit_component_progress(app, "ready", 0, std::nullopt);
    return get_office_component_status(context);
  }

  auto components = components_dir(context);
  if (!components) return components.take_error();
  const fs::path folder = components.value();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error{codes::kStorageError};

  // The package: reused while its digest matches, downloaded otherwise.
  const fs::path package = folder / ("LibreOffice-" + context.version + ".msi");
  // A missing package also gives false, so a first install and a damaged package take the same
  // download path.
  if (!msi_digest_matches(package, context)) {
    // The package name is given only to a file whose digest has matched; until then the bytes stay
    // under this random name, which a later run will not take for a package.
    const fs::path partial = folder / ("download-" + random_uuid() + ".part");
    auto downloaded = component_download_task(partial, app, context);
    if (!downloaded) {
      ::unlink(partial.c_str());
      return downloaded.take_error();
    }
    if (!msi_digest_matches(partial, context)) {
      ::unlink(partial.c_str());
      return Error{codes::kChecksumFailed};
    }
    // Both names are in the same folder, so the rename replaces an old package with the wrong
    // digest in one step.
    if (::rename(partial.c_str(), package.c_str()) != 0) return Error{codes::kStorageError};
    sync_folder(folder);
  }

  emit_component_progress(app, "installing", 0, std::nullopt);
  const std::string prefix = "LibreOffice-" + context.version;
  // This check covers a reused package and a fresh one alike, under the final name that the
  // extractor is about to open.
  if (!msi_digest_matches(package, context)) return Error{codes::kChecksumFailed};

  // Extraction into a new empty folder; the program tree inside it becomes the staging folder.
  const fs::path extraction = folder / (prefix + "-extract-" + random_uuid());
  // mkdir fails on an existing name, which guarantees the new, empty target that extract_msi
  // requires.
  if (::mkdir(extraction.c_str(), 0755) != 0) return Error{codes::kStorageError};
  if (auto extracted = extract_msi(package, extraction, {context.extractor, context.extract_time_limit,
                                                         context.extract_poll});
      !extracted) {
    return extracted.take_error();
  }
  const fs::path staging = folder / (prefix + "-install-" + random_uuid());
  // For an extraction holding only "Program Files/Suite" the tree is that inner folder; with a
  // second entry beside either level it is the extraction folder itself.
  const fs::path tree = extracted_tree_root(extraction);
  if (::rename(tree.c_str(), staging.c_str()) != 0) return Error{codes::kStorageError};
  // When the tree was the extraction folder itself, the rename has already moved it and nothing is
  // left to remove. Otherwise only the outer folders remain, and failing to delete them does not
  // fail the install.
  if (tree != extraction) fs::remove_all(extraction, ec);

  // The launcher and the interpreter must be there, then the runtime libraries go beside them.
  if (!is_file_following_links(staging / "program/soffice.com") ||
      !is_file_following_links(staging / "program/python.exe")) {
    return Error{codes::kInstallFailed};
  }
  // The copy comes before the verification so that the tree is checked in the form in which it
  // will be installed.
  if (auto copied = copy_runtime_libraries(staging); !copied) return copied.take_error();

  emit_component_progress(app, "verifying", 0, std::nullopt);
  const integrity::ToolInventory inventory = integrity::parse_tool_inventory(context.tools.inventory_text);
  const integrity::ToolStatus verified =
      integrity::verify_tool_entries("office", "", staging, integrity::tool_list(inventory, "office"), "office");
  // A tree that no listed file vouches for is not verified.
  if (verified.state != "ready" || verified.checked == 0) return Error{codes::kChecksumFailed};

  auto component = office_component_folder(context);
  if (!component) return Error{codes::kStorageError};
  {
    // No conversion may start while the folder is replaced.
    std::optional<Guarded<std::map<std::string, CancelFlag>>::Lock> jobs;
    try {
      // The lock is only tried, so the install gives up instead of waiting; a poisoned lock is
      // answered as busy too.
      jobs.emplace(office_jobs.jobs, std::try_to_lock);
    } catch (const PoisonedLock&) {
      return Error{codes::kInstallBusy};
    }
    // Ownership is tested first because the map may be read only under the lock. One registered
    // job is enough to refuse the swap.
    if (!jobs->owns() || !(**jobs).empty()) return Error{codes::kInstallBusy};
    if (auto swapped = swap_component_folder(folder, staging, *component, context.version); !swapped) {
      return swapped.take_error();
    }
  }
  // The block above has released the jobs lock before "ready" is sent.
  emit_component_progress(app, "ready", 0, std::nullopt);
  return get_office_component_status(context);
}

CommandResult install_office_component(CommandContext& ctx, const ComponentContext& context) {
  auto outcome = run_office_component_install(ctx.app, *ctx.states.office_jobs, context);
  if (!outcome) return CommandResult::fail(outcome.error());
  return CommandResult::ok_ordered(outcome.value());
}

// Takes no install lock, so the status can be asked for while an install is running.
CommandResult office_component_status(CommandContext&, const ComponentContext& context) {
  return CommandResult::ok_ordered(get_office_component_status(context));
}

}  // namespace zarvo::components
