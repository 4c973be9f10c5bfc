/*
 * Hands a prepared update over to its executable. install_app_update_job takes the prepared slot
 * that prepare_update_download filled and trusts none of its earlier checks: it verifies the
 * token, version, sequence, route and file digests again. Then it saves the feed file and the
 * pending record, starts the executable through the launcher and schedules the exit. update_lock
 * is held throughout, so no download can be prepared meanwhile.
 */
#include "src/updates/install_app_update.h"

#include <unistd.h>

#include <system_error>

#include "src/lib/file_io.h"
#include "src/lib/uuid.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/verify_manifest.h"
#include "src/update_protocol/version.h"
#include "src/updates/durable_record.h"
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
using update::UpdatePhase;

std::vector<std::string> update_executable_args(long process_id, UpdatePhase phase, const std::string& feed_path) {
  std::vector<std::string> args{"/P", "/R", "/UPDATE", "/ZARVOWAITPID=" + std::to_string(process_id)};
  // Full and base starts get four arguments, a patch start five.
  if (phase == UpdatePhase::Patch) args.push_back("/ZARVOFEED=" + feed_path);
  return args;
}

update::Status install_app_update_job(const UpdateContext& context, AppHandle& app) {
  PoisonableMutex::Guard lock;
  // Does not wait: a lock held by a running download or install, or any other result than Taken,
  // answers busy at once.
  if (context.state->update_lock.try_take(lock) != PoisonableMutex::Take::Taken) return Error{codes::kBusy};

  auto slot = read_prepared_update(*context.state);
  if (!slot) return slot.take_error();
  if (!slot.value()) return Error{codes::kCheckRequired};
  PreparedUpdate prepared = *slot.value();

  auto claims = update::verify_manifest(prepared.token, context.protocol);
  if (!claims) return claims.take_error();
  const update::Manifest& manifest = claims.value();
  auto updates = updates_dir(context);
  if (!updates) return updates.take_error();
  const fs::path folder = updates.value();

  auto latest = update::parse_version(manifest.version);
  if (!latest) return latest.take_error();
  auto running = update::parse_version(context.running_version);
  if (!running) return running.take_error();
  // An equal version passes, since a repair prepares the version already running: with 2.1.0
  // running, 2.1.0 goes on and 2.0.9 is refused.
  if (latest.value() < running.value()) return Error{codes::kRollbackRejected};
  if (auto sequence = check_update_sequence(context, folder, manifest); !sequence) return sequence;

  // A patch whose base no longer matches gives way to the full package, downloaded now.
  if (prepared.phase == UpdatePhase::Patch) {
    auto mode = decide_update_mode(context, manifest, context.running_version, false);
    if (!mode) return mode.take_error();
    if (mode.value() != update::UpdateMode::Patch) {
      auto full = download_full_update(context, app, folder, manifest, prepared.token);
      if (!full) return full.take_error();
      // Copied before the next line moves the value out of full. Storing it in the slot as well
      // means a repeated install starts from the full package, not from the outdated patch.
      prepared = full.value();
      if (auto stored = set_prepared_update(*context.state, std::move(full).value()); !stored) return stored;
    }
  }

  // Points into the manifest held by claims, which must stay alive and unchanged until the
  // launcher has been given the digest and size. The phase picks the package, because each phase
  // runs a different file.
  const update::Package* expected = &manifest.package;
  if (prepared.phase != UpdatePhase::Full) {
    // Patch and base packages exist only inside delivery, so this test also covers the later use
    // of delivery->patch for the follow-up file.
    if (!manifest.delivery) return Error{codes::kManifestInvalid};
    expected = prepared.phase == UpdatePhase::Patch ? &manifest.delivery->patch : &manifest.delivery->baseFull.package;
  }
  auto resolved = resolve_update_file(folder, prepared.file);
  if (!resolved) return resolved.take_error();
  // The handle stays open until the start has been answered.
  auto verified = verify_downloaded_file(resolved.value(), *expected);
  if (!verified) return verified.take_error();

  if (prepared.phase == UpdatePhase::Base) {
    // A base install is only the first half of its route; without the patch that follows it, a new
    // check and download are needed. That patch is verified now, before anything is started.
    if (!prepared.follow_patch) return Error{codes::kCheckRequired};
    auto follow = resolve_update_file(folder, *prepared.follow_patch);
    if (!follow) return follow.take_error();
    auto follow_verified = verify_downloaded_file(follow.value(), manifest.delivery->patch);
    if (!follow_verified) return follow_verified.take_error();
  }

  // The random name gives each attempt its own feed file. It is written for every phase, though
  // only a patch start names it in its arguments.
  const fs::path feed = folder / ("feed-" + random_uuid() + ".jwt");
  if (auto written = write_flushed_file(feed, prepared.token); !written) return written;
  Pending pending{prepared.token, prepared.phase, std::nullopt};
  if (prepared.follow_patch) pending.follow_patch = prepared.follow_patch->string();
  // Recorded before the start, because this program ends soon after a successful one and the next
  // start has to find the record.
  if (auto recorded = write_pending_update(folder, pending); !recorded) return recorded;

  // The raised side checks the file again against the digest of the recorded manifest, in a copy
  // no user can change, and answers only once it knows whether the approval was given.
  platform::ElevatedStart start;
  start.program = resolved.value();
  start.sha256 = update::ascii_lower(expected->sha256);
  start.bytes = expected->bytes;
  start.args = update_executable_args(context.process_id(), prepared.phase, path_text(feed));
  // Without a launcher, or when the start fails, nothing was handed over, so the record is taken
  // back. The prepared slot stays filled and the program keeps running, so the install can be
  // tried again.
  if (!context.launcher || !context.launcher->start(start)) {
    remove_pending_update(folder);
    return Error{codes::kInstallCancelled};
  }
  context.schedule_exit(app);
  return {};
}

CommandResult install_app_update(CommandContext& ctx, const UpdateContext& context) {
  auto installed = install_app_update_job(context, ctx.app);
  if (!installed) return CommandResult::fail(installed.error());
  return CommandResult::ok();
}

}  // namespace zarvo::updates
