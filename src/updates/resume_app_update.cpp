/*
 * Settles an update that was recorded before the program last ended. The job takes the update
 * lock, looks for the pending record and hands over to settle_pending, which verifies the stored
 * token again and then goes by the versions and the recorded phase. The result is a completed
 * update, a new prepared update in the shared state, or an error, after which the record is
 * removed.
 */
#include "src/updates/resume_app_update.h"

#include <sys/stat.h>

#include "src/update_protocol/installation.h"
#include "src/update_protocol/verify_manifest.h"
#include "src/update_protocol/version.h"
#include "src/updates/manifest_cache.h"
#include "src/updates/pending_update.h"
#include "src/updates/update_codes.h"
#include "src/updates/update_commands.h"
#include "src/updates/update_download.h"
#include "src/updates/update_files.h"
#include "src/updates/update_status.h"
#include "src/updates/update_store.h"

namespace zarvo::updates {

namespace fs = std::filesystem;
using update::Error;
using update::UpdateMode;
using update::UpdatePhase;

namespace {

// lstat does not follow links, so even a dangling link under this name counts as present. Any
// failure of lstat, not only a missing entry, answers false.
bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

nlohmann::ordered_json resume_result(bool prepared, const std::string& notice, nlohmann::ordered_json update) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["prepared"] = prepared;
  out["notice"] = notice;
  out["update"] = std::move(update);
  return out;
}

// The steps after the record was found; every failure here deletes the record (the caller does).
update::Result<nlohmann::ordered_json> settle_pending(const UpdateContext& context, AppHandle& app,
                                                      const fs::path& folder) {
  auto pending = read_pending_update(folder);
  if (!pending) return pending.take_error();
  auto claims = update::verify_manifest(pending->token, context.protocol);
  if (!claims) return claims.take_error();
  const update::Manifest& manifest = claims.value();
  if (auto sequence = check_update_sequence(context, folder, manifest); !sequence) return sequence.take_error();

  const std::string& version = context.running_version;
  const auto installation = find_installation_dir(context);
  const bool open_transaction = installation && entry_exists(fs::path(*installation) / kTransactionDir);
  auto running = update::parse_version(version);
  if (!running) return running.take_error();
  auto latest = update::parse_version(manifest.version);
  if (!latest) return latest.take_error();

  // Completed means that the running version has reached the manifest's version and no transaction
  // entry is left. With 1.5.0 running and 1.5.0 in the manifest the record is dropped here; if the
  // transaction entry still exists, the same versions go on to a new preparation below.
  if (!(running.value() < latest.value()) && !open_transaction) {
    remove_pending_update(folder);
    auto status = build_update_status(manifest, version, UpdateMode::FullUpdate);
    if (!status) return status.take_error();
    return resume_result(false, kNoticeCompleted, to_json(status.value()));
  }

  // Not completed: a later download can start from this manifest without a new check.
  if (auto cached = set_manifest_cache(*context.state, pending->token); !cached) return cached.take_error();

  std::optional<PreparedUpdate> next;
  // The full package is the last route, so a recorded full phase that did not complete is not
  // downloaded again from here; the error leaves the next attempt to a new request.
  if (pending->phase == UpdatePhase::Full) {
    remove_pending_update(folder);
    return Error{codes::kFullRetryRequired};
  }
  if (pending->phase == UpdatePhase::Base) {
    if (!manifest.delivery) return Error{codes::kManifestInvalid};
    const update::Delivery& delivery = *manifest.delivery;
    // The patch builds on the base version, so any other running version ends the base phase. With
    // base 1.4.0 and latest 1.5.0, a running 1.3.0 stops here, while 1.4.0 goes on to the file
    // check.
    if (version != delivery.baseVersion) {
      remove_pending_update(folder);
      return Error{codes::kBaseInstallIncomplete};
    }
    const bool base_match = installation && update::base_files_match(*installation, delivery.baseFiles);
    // The stored patch is used only if its path still resolves into the updates folder and its
    // content matches the manifest's patch package again. If either check fails, `follow` stays
    // empty, which leads to the full route and not to an error.
    std::optional<fs::path> follow;
    if (pending->follow_patch) {
      auto resolved = resolve_update_file(folder, *pending->follow_patch);
      if (resolved && verify_downloaded_file(resolved.value(), delivery.patch)) follow = resolved.value();
    }
    if (base_match && follow) next = PreparedUpdate{*follow, pending->token, std::nullopt, UpdatePhase::Patch};
  }
  // The full phase is recorded before the download begins. If the program ends during the
  // download, the next start meets the full phase and does not try the patch route again.
  if (!next) {
    // The full route, for a patch that did not apply and a base whose patch cannot follow.
    if (auto recorded = write_pending_update(folder, Pending{pending->token, UpdatePhase::Full, std::nullopt});
        !recorded) {
      return recorded.take_error();
    }
    auto full = download_full_update(context, app, folder, manifest, pending->token);
    if (!full) return full.take_error();
    next = std::move(full).value();
  }

  // Mode and notice are read from `next` here because its content is moved into the shared slot
  // below.
  const UpdateMode mode = next->phase == UpdatePhase::Patch ? UpdateMode::Patch : UpdateMode::FullUpdate;
  const std::string notice = next->phase == UpdatePhase::Patch ? kNoticeContinuePatch : kNoticeFullInstead;
  emit_update_route(app, mode);
  if (auto stored = set_prepared_update(*context.state, std::move(*next)); !stored) return stored.take_error();
  auto status = build_update_status(manifest, version, mode);
  if (!status) return status.take_error();
  return resume_result(true, notice, to_json(status.value()));
}

}  // namespace

update::Result<nlohmann::ordered_json> resume_app_update_job(const UpdateContext& context, AppHandle& app) {
  PoisonableMutex::Guard lock;
  // Any answer other than Taken gives the busy code at once, without waiting. The guard lives
  // until the function returns, so the removal of a failed record also happens under the lock.
  if (context.state->update_lock.try_take(lock) != PoisonableMutex::Take::Taken) return Error{codes::kBusy};
  auto updates = updates_dir(context);
  if (!updates) return updates.take_error();
  const fs::path folder = updates.value();
  struct stat st {};
  // No record is the normal start: the answer is a success with an empty notice and a null update.
  if (::stat((folder / kPendingFile).c_str(), &st) != 0) return resume_result(false, "", nullptr);
  auto settled = settle_pending(context, app, folder);
  // A record that led to an error is dropped, so the next start does not run into the same failure
  // again.
  if (!settled) remove_pending_update(folder);
  return settled;
}

CommandResult resume_app_update(CommandContext& ctx, const UpdateContext& context) {
  auto resumed = resume_app_update_job(context, ctx.app);
  if (!resumed) return CommandResult::fail(resumed.error());
  return CommandResult::ok_ordered(resumed.value());
}

}  // namespace zarvo::updates
