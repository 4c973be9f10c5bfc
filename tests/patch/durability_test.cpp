// The durability order of the patcher's file-system calls, checked on the I/O trace of the test
// build: the check itself on small traces, and real runs of every kind (every run of the test build
// without an injected I/O fault is checked as it finishes, the crash matrix included).
#include <gtest/gtest.h>

#include <algorithm>

#include "src/patch_engine/journal.h"
#include "tests/patch/support/durability_check.h"
#include "tests/patch/support/patch_fixture.h"

namespace zarvo::testing {
namespace {

// One journal write and one move, each flushed as it must be: the journal file, the journal's
// folder, then the folders the move touched.
const std::vector<std::string> kDurable = {
    "did\tcreate\tX\tjournal.new\tJ",
    "did\tfsync\tJ",
    "did\trename\tX\tjournal.new\tX\tjournal.json",
    "did\tfsync\tX",
    "did\trename\tS\t0\tD\tzarvo-pdf.exe",
    "did\tfsync\tD",
    "did\tfsync\tS",
    "result OK",
};

std::vector<std::string> without(std::vector<std::string> trace, const std::string& line) {
  auto it = std::find(trace.begin(), trace.end(), line);
  if (it == trace.end()) throw std::logic_error("no such line: " + line);
  trace.erase(it);
  return trace;
}

std::vector<std::string> with_before(std::vector<std::string> trace, const std::string& anchor,
                                     const std::vector<std::string>& lines) {
  auto it = std::find(trace.begin(), trace.end(), anchor);
  if (it == trace.end()) throw std::logic_error("no such line: " + anchor);
  trace.insert(it, lines.begin(), lines.end());
  return trace;
}

TEST(DurabilityCheck, FindsEachMissingFlush) {
  struct Case {
    const char* what;
    std::vector<std::string> trace;
    std::vector<std::string> breaches;
  } cases[] = {
      {"durable", kDurable, {}},
      {"journal file not flushed", without(kDurable, "did\tfsync\tJ"),
       {"the journal is moved into place before it is flushed"}},
      {"journal folder not flushed before the move", without(kDurable, "did\tfsync\tX"),
       {"moving zarvo-pdf.exe before the journal's folder is flushed",
        "the folder change moving the journal into place is not flushed before the run ends"}},
      {"target folder of the move not flushed", without(kDurable, "did\tfsync\tD"),
       {"the folder change moving zarvo-pdf.exe in is not flushed before the run ends"}},
      {"next journal state before the move is flushed",
       with_before(kDurable, "did\tfsync\tD",
                   {"did\tcreate\tX\tjournal.new\tK", "did\tfsync\tK", "did\trename\tX\tjournal.new\tX\tjournal.json"}),
       {"the folder change moving zarvo-pdf.exe in is not flushed before the next journal state is written",
        "the folder change moving 0 out is not flushed before the next journal state is written",
        "the folder change moving the journal into place is not flushed before the run ends"}},
      {"journal removed before the move is flushed",
       with_before(kDurable, "did\tfsync\tD", {"did\tunlink\tX\tjournal.json\tJ"}),
       {"the folder change moving zarvo-pdf.exe in is not flushed before the journal is removed",
        "the folder change moving 0 out is not flushed before the journal is removed",
        "the folder change deleting journal.json is not flushed before the run ends"}},
      {"staged file moved before its content is flushed",
       with_before(kDurable, "did\tcreate\tX\tjournal.new\tJ", {"did\tcreate\tS\t0\tF", "did\tfsync\tS"}),
       {"the new file 0 is not flushed before the next journal state is written"}},
      {"a crash ends what is owed", {kDurable.begin(), kDurable.begin() + 5}, {}},
      {"one flush of the file system covers every object on it",
       {"did\tcreate\t7:1\tjournal.new\t7:2", "did\tsyncfs\t7", "did\trename\t7:1\tjournal.new\t7:1\tjournal.json",
        "did\tsyncfs\t7", "did\trename\t7:3\t0\t7:4\ta.txt", "did\tsyncfs\t8", "result OK"},
       {"the folder change moving a.txt in is not flushed before the run ends",
        "the folder change moving 0 out is not flushed before the run ends"}},
      {"a deleted folder needs no flush",
       {"did\tmkdir\tX\tstage\tS", "did\tcreate\tS\t0\tF", "did\tunlink\tS\t0\tF", "did\tunlink\tX\tstage\tS",
        "did\tfsync\tX", "result OK"},
       {}},
  };
  cases[7].trace.push_back("crash");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto found = durability_breaches(c.trace);
    std::sort(found.begin(), found.end());
    auto expected = c.breaches;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
}

TEST(DurabilityCheck, ACleanRunIsTracedInFull) {
  // The check is only as good as the trace: a clean run records every move of the commit, each
  // journal write and the flushes between them.
  PatchFixture fx;
  const PatchSpec spec = fx.default_spec();
  fx.write_package(spec);
  fx.write_manifest(spec);
  const auto run = fx.run_test_patcher();
  ASSERT_EQ(run.result, "OK");
  auto count = [&](auto pick) { return std::count_if(run.trace.begin(), run.trace.end(), pick); };
  auto starts = [](const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; };
  const auto moves = count([&](const std::string& l) {
    return starts(l, "did\trename\t") && !l.ends_with(std::string("\t") + patch::kJournalName);
  });
  const auto journal_states = count([&](const std::string& l) {
    return starts(l, "did\trename\t") && l.ends_with(std::string("\t") + patch::kJournalName);
  });
  EXPECT_EQ(moves, static_cast<long>(spec.files.size()));
  EXPECT_GE(journal_states, 3);  // staged, moving, committed
  EXPECT_GE(count([&](const std::string& l) { return starts(l, "did\tcreate\t"); }), static_cast<long>(spec.files.size()));
  EXPECT_GE(count([&](const std::string& l) { return starts(l, "did\tfsync\t"); }), 4);
  EXPECT_TRUE(run.durability_breaches().empty());
}

}  // namespace
}  // namespace zarvo::testing
