/*
 * Turns the transaction's journal into JSON and back, and puts a new one on disk in place of the
 * old. write_journal gets its text from journal_text and passes it through a second file name
 * before it takes the real one. read_journal works on text that the caller has already loaded and
 * touches no file. Both sides name the members by hand, so a member added to the writer must be
 * added to the reader's lists too, or the reader refuses the new journals as having an unknown
 * member.
 */
#include "src/patch_engine/journal.h"

#include "src/patch_engine/fault_points.h"
#include "src/patch_engine/transaction_dir.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/strict_json.h"

namespace zarvo::patch {

using update::Error;
using update::OrderedJson;
namespace codes = update::codes;

std::string journal_text(const Journal& journal) {
  OrderedJson out = OrderedJson::object();
  out["fromVersion"] = journal.fromVersion;
  out["version"] = journal.version;
  out["committed"] = journal.committed;
  OrderedJson entries = OrderedJson::array();
  for (const auto& entry : journal.entries) {
    OrderedJson e = OrderedJson::object();
    e["path"] = entry.path;
    // The reader treats null and an absent member alike; writing null keeps the shape of every
    // entry the same.
    e["backup"] = entry.backup ? update::to_json(*entry.backup) : OrderedJson(nullptr);
    e["intent"] = entry.intent;
    entries.push_back(std::move(e));
  }
  out["entries"] = std::move(entries);
  return update::write_json_compact(out);
}

// Builds the result entry by entry and returns it only at the end, so one bad entry rejects the
// whole journal and the caller never gets part of a list.
update::Result<Journal> read_journal(std::string_view text) {
  auto parsed = update::parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return Error{"journal is not a JSON object"};
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    const std::string& key = it.key();
    if (key != "fromVersion" && key != "version" && key != "committed" && key != "entries") {
      return Error{"unknown journal member"};
    }
  }
  // Presence is settled before the at() calls below, which look members up by name and have no
  // handling of their own for a missing one.
  if (!parsed->contains("fromVersion") || !parsed->contains("version") || !parsed->contains("committed") ||
      !parsed->contains("entries")) {
    return Error{"journal member missing"};
  }
  Journal journal;
  auto from = update::json_string(parsed->at("fromVersion"));
  auto version = update::json_string(parsed->at("version"));
  auto committed = update::json_bool(parsed->at("committed"));
  const OrderedJson& entries = parsed->at("entries");
  if (!from || !version || !committed || !entries.is_array()) return Error{"journal member of the wrong type"};
  journal.fromVersion = std::move(*from);
  journal.version = std::move(*version);
  journal.committed = *committed;
  for (const auto& e : entries) {
    if (!e.is_object()) return Error{"journal entry is not an object"};
    for (auto it = e.begin(); it != e.end(); ++it) {
      if (it.key() != "path" && it.key() != "backup" && it.key() != "intent") return Error{"unknown entry member"};
    }
    if (!e.contains("path") || !e.contains("intent")) return Error{"entry member missing"};
    JournalEntry entry;
    auto path = update::json_string(e.at("path"));
    auto intent = update::json_bool(e.at("intent"));
    if (!path || !intent) return Error{"entry member of the wrong type"};
    entry.path = std::move(*path);
    entry.intent = *intent;
    // Only a backup that is present and not null has to parse; otherwise entry.backup stays empty,
    // which marks a target that did not exist before.
    if (e.contains("backup") && !e.at("backup").is_null()) {
      auto backup = update::read_file_hash(e.at("backup"));
      if (!backup) return backup.take_error();
      entry.backup = std::move(backup).value();
    }
    journal.entries.push_back(std::move(entry));
  }
  return journal;
}

update::Status write_journal(const PatcherConfig& config, int transaction_dir, const Journal& journal) {
  // A failed look is an error of its own, kept apart from finding nothing under that name.
  auto left_over = examine(config, transaction_dir, kJournalNewName);
  if (!left_over) return left_over.take_error();
  if (left_over->exists()) {
    // With flags 0 this removes a file or a link but not a folder, so a folder of this name ends
    // in the storage error.
    if (io::unlink_at(config, transaction_dir, kJournalNewName, 0) != 0) return Error{codes::kStorageError};
  }
  std::string text;
  // Building the text can throw. Caught here, it becomes an ordinary status, and journal.json is
  // still untouched.
  try {
    text = journal_text(journal);
  } catch (const std::exception&) {
    return Error{codes::kStorageError};
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The new content has to be complete on disk before it takes the real name. A failure here
  // returns before the move, so the previous journal stays in force.
  if (auto written = write_file_synced(config, transaction_dir, kJournalNewName, bytes, nullptr); !written) {
    return written;
  }
  // The commit point is the move of a committed journal; its points carry their own names so that
  // tests can tell which side of it a crash fell on.
  ZARVO_CRASH_POINT(config, journal.committed ? "commit-journal-written" : "journal-written");
  if (auto moved = replace_file(config, transaction_dir, kJournalNewName, transaction_dir, kJournalName); !moved) {
    return moved;
  }
  ZARVO_CRASH_POINT(config, journal.committed ? "commit-journal-moved" : "journal-moved");
  return {};
}

}  // namespace zarvo::patch
