/*
 * Downloads the files for the cached, verified manifest and puts the result into the prepared
 * slot, from which install_app_update_job takes it. prepare_update_download verifies the token
 * again, clears old downloads, checks sequence and version, decides the route and fetches a full
 * package, a patch, or a base package with its patch. update_lock is held throughout, so neither a
 * second download nor an install can touch the files or the slot meanwhile.
 */
#include "src/updates/prepare_update_download.h"

#include <sys/stat.h>

#include <set>
#include <system_error>

#include "src/integrity/inspect_tools.h"
#include "src/lib/file_io.h"
#include "src/update_protocol/verify_manifest.h"
#include "src/update_protocol/version.h"
#include "src/updates/manifest_cache.h"
#include "src/updates/pending_update.h"
#include "src/updates/update_codes.h"
#include "src/updates/update_download.h"
#include "src/updates/update_status.h"
#include "src/updates/update_store.h"

namespace zarvo::updates {

namespace fs = std::filesystem;
using update::Error;
using update::UpdateMode;
using update::UpdatePhase;

namespace {

bool is_download_name(const std::string& name) {
  // Only names of these three forms may be deleted. "download-a1.part" is one; the pending record
  // and the "feed-" files are not, so the cleanup leaves them alone.
  return (name.starts_with("download-") && name.ends_with(".part")) ||
         (name.starts_with("ZarurOZI-") && name.ends_with(".exe")) || name.starts_with("launch-");
}

}  // namespace

void remove_unreferenced_downloads(const UpdateContext& context, const fs::path& updates) {
  std::set<std::string> kept;  // file names inside the updates folder
  auto keep = [&](const fs::path& path) {
    // Folder entries are compared by bare name, so both the resolved name and the name as given
    // are kept. If the path does not resolve, the given name still protects the file.
    Canonical resolved = canonical_path(path.string());
    if (resolved.error == 0) kept.insert(resolved.path.filename().string());
    kept.insert(path.filename().string());
  };
  auto prepared = read_prepared_update(*context.state);
  // When the slot cannot be read, it is unknown which files are in use, so nothing is deleted. The
  // same holds below for a pending record that exists but does not read.
  if (!prepared) return;
  if (prepared.value()) {
    keep(prepared.value()->file);
    if (prepared.value()->follow_patch) keep(*prepared.value()->follow_patch);
  }
  struct stat st {};
  if (::stat((updates / kPendingFile).c_str(), &st) == 0) {
    auto pending = read_pending_update(updates);
    if (!pending) return;
    // The record names only the follow-up patch, which is still needed after the base install; it
    // holds no path for the executable that was started.
    if (pending->follow_patch) keep(fs::path(*pending->follow_patch));
  }
  std::error_code ec;
  // If the folder cannot be opened, ec takes the error and the loop has no entries. Failed
  // deletions are ignored too, since leftovers do not hinder the new download.
  for (const auto& entry : fs::directory_iterator(updates, ec)) {
    const std::string name = entry.path().filename().string();
    if (!is_download_name(name) || kept.count(name)) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

update::Result<std::string> prepare_update_download(const UpdateContext& context, AppHandle& app, bool repair,
                                                    bool force) {
  PoisonableMutex::Guard lock;
  if (context.state->update_lock.try_take(lock) != PoisonableMutex::Take::Taken) return Error{codes::kBusy};

  auto cached = read_manifest_cache(*context.state);
  if (!cached) return cached.take_error();
  if (!cached.value()) return Error{codes::kCheckRequired};
  const std::string token = *cached.value();

  auto claims = update::verify_manifest(token, context.protocol);
  if (!claims) return claims.take_error();
  auto updates = updates_dir(context);
  if (!updates) return updates.take_error();
  const fs::path folder = updates.value();
  // Runs before the downloads, so the files fetched below, which no slot or record names yet,
  // cannot be swept away.
  remove_unreferenced_downloads(context, folder);
  if (auto sequence = check_update_sequence(context, folder, claims.value()); !sequence) return sequence.take_error();

  auto latest = update::parse_version(claims->version);
  if (!latest) return Error{codes::kManifestInvalid};
  auto running = update::parse_version(context.running_version);
  if (!running) return Error{codes::kManifestInvalid};
  // Refused even for a repair. With 1.9.0 running, 1.8.5 stops here, 1.9.0 passes only as a
  // repair, and 1.10.0 passes because the parts compare as numbers.
  if (latest.value() < running.value()) return Error{codes::kNotNewer};
  if (latest.value() == running.value() && !repair) return Error{codes::kNotNewer};

  const bool tools_need_installer = integrity::tools_need_installer(integrity::inspect_tools(app, context.tools));
  // A repair, a forced full download or tools that need the installer each set the last argument
  // on their own.
  auto mode = decide_update_mode(context, claims.value(), context.running_version, repair || force || tools_need_installer);
  if (!mode) return mode.take_error();
  emit_update_route(app, mode.value());

  PreparedUpdate result;
  const update::Manifest& manifest = claims.value();
  if (!manifest.delivery || mode.value() == UpdateMode::FullUpdate) {
    auto full = download_full_update(context, app, folder, manifest, token);
    if (!full) return full.take_error();
    result = std::move(full).value();
  } else {
    // The patch first; when it cannot be had, the full package instead.
    auto patch = download_update_file(context, app, folder, manifest.delivery->patch, "patch");
    if (!patch) {
      auto full = download_full_update(context, app, folder, manifest, token);
      if (!full) return full.take_error();
      result = std::move(full).value();
    } else if (mode.value() == UpdateMode::Patch) {
      result = PreparedUpdate{patch.value(), token, std::nullopt, UpdatePhase::Patch};
    } else {
      // The base route needs two files: the base package to run first and the patch, already
      // fetched, to follow it. Unlike a failed patch, a failed base has no fallback.
      auto base = download_update_file(context, app, folder, manifest.delivery->baseFull.package, "base");
      if (!base) {
        std::error_code ignored;
        // No slot or record will name this patch, so it is removed at once.
        fs::remove(patch.value(), ignored);
        return base.take_error();
      }
      result = PreparedUpdate{base.value(), token, patch.value(), UpdatePhase::Base};
    }
  }

  // Taken before the next line moves result away.
  const std::string path = path_text(result.file);
  if (auto stored = set_prepared_update(*context.state, std::move(result)); !stored) return stored.take_error();
  return path;
}

}  // namespace zarvo::updates
