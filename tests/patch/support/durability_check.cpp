/*
 * Replays a run's trace line by line and keeps what is still unflushed: new files, changed folders
 * and the folder that last took a journal. Changes add to this state and flushes take from it.
 * Journal moves, the journal's removal and the final result check that nothing is pending, and
 * each lapse becomes a message. The outcome depends on order, so lines must be fed as they were
 * traced.
 */
#include "tests/patch/support/durability_check.h"

#include <map>
#include <optional>
#include <sstream>

#include "src/patch_engine/journal.h"

namespace zarvo::testing {

namespace {

// Splits at tabs, so a line "did", "fsync", "8:12" gives three fields with the operation at index
// 1. An empty last field is dropped, which leaves the count short, and on_call then reports the
// line.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
  return out;
}

class Checker {
 public:
  // Each operation is matched together with its exact field count. A line of another shape becomes
  // a breach, so a changed trace format fails the check instead of being skipped.
  void on_call(const std::vector<std::string>& f) {
    const std::string& op = f.size() > 1 ? f[1] : std::string();
    if (op == "fsync" && f.size() == 3) {
      files_.erase(f[2]);
      folders_.erase(f[2]);
      if (journal_folder_ == f[2]) journal_folder_.reset();
    } else if (op == "syncfs" && f.size() == 3) {
      // Everything on that file system (objects are named "<device>:<inode>").
      const std::string device = f[2] + ":";
      // The colon is part of the prefix: syncfs on device 8 clears "8:12" but keeps "80:12".
      std::erase_if(files_, [&](const auto& e) { return e.first.rfind(device, 0) == 0; });
      std::erase_if(folders_, [&](const auto& e) { return e.first.rfind(device, 0) == 0; });
      if (journal_folder_ && journal_folder_->rfind(device, 0) == 0) journal_folder_.reset();
    } else if (op == "create" && f.size() == 5) {
      // Remembers which file the name stands for, because a rename line gives names and not the
      // file's identity.
      created_[{f[2], f[3]}] = f[4];
      files_[f[4]] = "the new file " + f[3];
      // The temporary journal's entry is not noted here, since the rename that puts it in place
      // records a change of the same folder.
      if (f[3] != patch::kJournalNewName) change(f[2], "creating " + f[3]);
    } else if (op == "link" && f.size() == 6) {
      change(f[4], "linking " + f[5]);
    } else if (op == "mkdir" && f.size() == 5) {
      change(f[2], "making the folder " + f[3]);
    } else if (op == "unlink" && f.size() == 5) {
      unlink(f[2], f[3], f[4]);
    } else if (op == "rename" && f.size() == 6) {
      rename(f[2], f[3], f[4], f[5]);
    } else {
      breach("unreadable trace line: " + join(f));
    }
  }

  // A journal folder left unflushed shows up here too, because the move into place also entered it
  // in folders_.
  void on_result() {
    for (const auto& [id, what] : files_) breach(what + " is not flushed before the run ends");
    for (const auto& [id, what] : folders_) breach("the folder change " + what + " is not flushed before the run ends");
  }

  std::vector<std::string> breaches;

 private:
  static std::string join(const std::vector<std::string>& f) {
    std::string out;
    for (const auto& s : f) out += (out.empty() ? "" : " ") + s;
    return out;
  }
  void breach(const std::string& text) { breaches.push_back(text); }
  // Records the first unflushed change of a folder.
  void change(const std::string& folder, const std::string& what) { folders_.emplace(folder, what); }

  // Everything written so far must be on disk before a journal state is written or removed.
  void require_all_flushed(const std::string& before) {
    for (const auto& [id, what] : files_) breach(what + " is not flushed before " + before);
    for (const auto& [id, what] : folders_) breach("the folder change " + what + " is not flushed before " + before);
    files_.clear();  // each breach is told once
    folders_.clear();
  }

  void unlink(const std::string& folder, const std::string& name, const std::string& entry) {
    if (name == patch::kJournalName) require_all_flushed("the journal is removed");
    // A removed file or folder needs no flush any more; its parent now does.
    files_.erase(entry);
    folders_.erase(entry);
    if (name != patch::kJournalNewName) change(folder, "deleting " + name);
  }

  void rename(const std::string& from_dir, const std::string& from, const std::string& to_dir, const std::string& to) {
    // A file that was there before the run has no entry here, so its move asks for no flush of its
    // content.
    auto created = created_.find({from_dir, from});
    const std::optional<std::string> file =
        created == created_.end() ? std::nullopt : std::optional<std::string>(created->second);
    if (from == patch::kJournalNewName && to == patch::kJournalName && from_dir == to_dir) {
      if (file && files_.count(*file)) breach("the journal is moved into place before it is flushed");
      // Dropped after its own message, or require_all_flushed would report the same file again.
      if (file) files_.erase(*file);
      // Must come before change(), or the journal's own move would count as an unflushed change
      // before itself.
      require_all_flushed("the next journal state is written");
      change(to_dir, "moving the journal into place");
      journal_folder_ = to_dir;
    } else {
      // Without that flush, a power loss could leave the file move on disk but not the journal
      // state that precedes it.
      if (journal_folder_) breach("moving " + to + " before the journal's folder is flushed");
      if (file && files_.count(*file)) breach("moving " + to + " before its content is flushed");
      change(from_dir, "moving " + from + " out");
      change(to_dir, "moving " + to + " in");
    }
    // The identity follows the file to its new name, so a later move still finds unflushed
    // content. It is copied first because erasing ends the iterator's life.
    if (created != created_.end()) {
      const std::string id = created->second;
      created_.erase(created);
      created_[{to_dir, to}] = id;
    }
  }

  std::map<std::pair<std::string, std::string>, std::string> created_;  // (folder, name) -> file
  std::map<std::string, std::string> files_;    // new files whose content is not flushed yet
  std::map<std::string, std::string> folders_;  // folders with an unflushed change
  std::optional<std::string> journal_folder_;   // moved a journal into place, not flushed since
};

}  // namespace

// Lines other than calls and results, such as "point" lines, are passed over. After "crash"
// nothing more is read and on_result is not reached, so flushes still pending at that moment are
// no breach.
std::vector<std::string> durability_breaches(const std::vector<std::string>& trace) {
  Checker checker;
  for (const auto& line : trace) {
    if (line == "crash") break;
    if (line.rfind("did\t", 0) == 0) {
      checker.on_call(fields_of(line));
    } else if (line.rfind("result ", 0) == 0) {
      checker.on_result();
    }
  }
  return checker.breaches;
}

}  // namespace zarvo::testing
