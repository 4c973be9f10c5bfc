// The tool-file check: a generated inventory of a few thousand files verified sequentially and on
// four threads, with changed, missing, linked and misplaced files classified; progress; the four
// tools and their repair routes; the system's packages checked against dpkg's records.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "src/integrity/inspect_tool_files.h"
#include "src/integrity/inspect_tools.h"
#include "src/integrity/inventory_builder.h"
#include "src/integrity/system_packages.h"
#include "src/integrity/verify_tool_entries.h"
#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "tests/updates/support/update_env.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using integrity::Entry;
using integrity::ToolStatus;
using integrity::verify_tool_entries;

// A tool folder of `count` files spread over nested folders, some of them empty.
void make_tool_tree(const fs::path& root, std::size_t count) {
  // 17 and 5 share no factor, so the files spread over 17 x 5 = 85 folders: file 22 goes to d5/s2.
  // Files 0, 50, 100 and so on are empty, which makes 60 of 3,000. File 7 holds "file 7" and seven
  // x, 13 bytes in all.
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path dir = root / ("d" + std::to_string(i % 17)) / ("s" + std::to_string(i % 5));
    std::string content = i % 50 == 0 ? std::string() : "file " + std::to_string(i) + std::string(i % 300, 'x');
    write_file((dir / ("f" + std::to_string(i) + ".bin")).string(), content);
  }
}

// Collects progress reports that may arrive from several worker threads at once, hence the lock.
// The reporter keeps a pointer to this object, so the object must outlive the check it is passed
// to.
struct Progress {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  std::mutex mutex;
  integrity::ProgressReporter reporter() {
    return [this](std::uint64_t done, std::uint64_t total) {
      std::lock_guard<std::mutex> lock(mutex);
      reports.emplace_back(done, total);
    };
  }
};

// Takes a copy, so the caller's list keeps the order that other assertions may depend on.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Gives each test a fresh tree of 3,000 files and the inventory taken from it while it was
// untouched. Any later difference between the two is therefore the damage that the test did
// itself.
class ToolTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One level below the scratch folder, which leaves room beside the tool for copies that links
    // can point to from inside it.
    root = fs::path(scratch.path()) / "tool";
    make_tool_tree(root, 3'000);
    entries = integrity::list_tool_folder(root);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can index the list
    // without checking its length.
    ASSERT_EQ(entries.size(), 3'000u);
  }
  // The index is a position in the inventory, which need not be the number in the file's name.
  const Entry& entry(std::size_t i) { return entries[i]; }
  fs::path file(std::size_t i) { return root / entries[i].path; }

  ScratchDir scratch;
  fs::path root;
  std::vector<Entry> entries;
};

TEST_F(ToolTreeTest, AnUntouchedFolderIsReadyOnBothPaths) {
  Progress progress;
  ToolStatus status = verify_tool_entries("java", "PDF/A runtime", root, entries, "installer", progress.reporter());
  EXPECT_EQ(status.state, "ready");
  EXPECT_EQ(status.checked, 3'000u);
  EXPECT_TRUE(status.missing.empty());
  EXPECT_TRUE(status.damaged.empty());
  EXPECT_EQ(status.folder, root.string());
  // Parallel progress: every report within the total, exactly one reaching it.
  std::size_t at_total = 0;
  for (auto [done, total] : progress.reports) {
    EXPECT_EQ(total, 3'000u);
    EXPECT_LE(done, total);
    // Adds 1 for a report that reaches the total. The workers share one counter, so just the last
    // of them may see it at 3,000.
    at_total += done == total;
  }
  EXPECT_EQ(at_total, 1u);
  // Four threads of 750 entries report at 0, 100, ..., 700 and at their end: 9 reports each.
  EXPECT_EQ(progress.reports.size(), 36u);

  // 499 entries are one short of the number at which the check is split among threads.
  const std::vector<Entry> few(entries.begin(), entries.begin() + 499);
  Progress sequential;
  status = verify_tool_entries("java", "PDF/A runtime", root, few, "installer", sequential.reporter());
  EXPECT_EQ(status.state, "ready");
  EXPECT_EQ(status.checked, 499u);
  // With a single thread the order is fixed, so the whole sequence can be compared. The step after
  // 400 is the end at 499, not 500.
  EXPECT_EQ(sequential.reports, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                    {0, 499}, {100, 499}, {200, 499}, {300, 499}, {400, 499}, {499, 499}}));
}

TEST_F(ToolTreeTest, DamageIsClassifiedTheSameSequentiallyAndInParallel) {
  std::set<std::string> expected_missing, expected_damaged;
  // A sub-folder replaced by a link to an identical copy outside: everything below is missing.
  const fs::path linked_dir = (root / entry(2'999).path).parent_path();
  // The other damage goes to files outside that folder, each to its own non-empty file.
  std::set<std::size_t> used;
  // Returns the first position from `from` on that is unused, not empty and outside the linked
  // folder. If 10 is unsuitable and pick(10) returns 11, then pick(11) moves on past it. The
  // search has no upper end and relies on the list being long enough.
  auto pick = [&](std::size_t from) {
    for (std::size_t i = from;; ++i) {
      if (!used.count(i) && entry(i).bytes > 0 && file(i).parent_path() != linked_dir) {
        used.insert(i);
        return i;
      }
    }
  };
  // One byte changed, same size: hashed, then damaged.
  const std::size_t changed = pick(10);
  std::string content = read_file(file(changed).string());
  // Exclusive-or with a non-zero value is certain to change the byte. This needs a file with at
  // least one byte, which is why pick() skips the empty ones.
  content[content.size() / 2] ^= 0x20;
  write_file(file(changed).string(), content);
  expected_damaged.insert(entry(changed).path);
  // Another size: damaged without hashing.
  const std::size_t longer = pick(11);
  write_file(file(longer).string(), read_file(file(longer).string()) + "!");
  expected_damaged.insert(entry(longer).path);
  // Deleted: missing.
  const std::size_t deleted = pick(1'200);
  fs::remove(file(deleted));
  expected_missing.insert(entry(deleted).path);
  // Replaced by a link to an identical copy: damaged.
  const std::size_t linked = pick(2'000);
  const std::string copy = scratch / "copy.bin";
  // The copy is made before the file is removed, and its contents are right. The entry can
  // therefore only be damaged for being a link.
  write_file(copy, read_file(file(linked).string()));
  fs::remove(file(linked));
  fs::create_symlink(copy, file(linked));
  expected_damaged.insert(entry(linked).path);
  // A folder where a file belongs: damaged.
  const std::size_t folder = pick(2'900);
  // The file has to go first, because a folder cannot be created over it.
  fs::remove(file(folder));
  fs::create_directories(file(folder));
  expected_damaged.insert(entry(folder).path);

  const fs::path outside = fs::path(scratch.path()) / "outside";
  // Copied before the original is removed, so the link made below leads to identical files. They
  // count as missing all the same, because the check does not go through a linked folder.
  fs::copy(linked_dir, outside, fs::copy_options::recursive);
  fs::remove_all(linked_dir);
  fs::create_directory_symlink(outside, linked_dir);
  for (const Entry& e : entries) {
    // Compares the paths as text, so it still finds the folder's entries now that a link stands in
    // its place.
    if ((root / e.path).parent_path() == linked_dir) expected_missing.insert(e.path);
  }
  // Files the list does not name are ignored.
  write_file((root / "extra.txt").string(), "not listed");

  ToolStatus parallel = verify_tool_entries("pdfa", "PDF/A validation tools", root, entries, "installer");
  EXPECT_EQ(parallel.state, "damaged");
  // Sets are compared here because the expected names were gathered in the order of the damage.
  // The order of the result is checked further down.
  EXPECT_EQ(std::set<std::string>(parallel.missing.begin(), parallel.missing.end()), expected_missing);
  EXPECT_EQ(std::set<std::string>(parallel.damaged.begin(), parallel.damaged.end()), expected_damaged);

  // The same list checked in slices below the parallel threshold gives the same lists, in the
  // same (inventory) order, and the same count of hashed files.
  ToolStatus joined;
  for (std::size_t at = 0; at < entries.size(); at += 400) {
    // Seven slices of 400 and a last one of 200. The minimum stops the final slice at 3,000
    // instead of running to 3,200.
    const std::vector<Entry> slice(entries.begin() + at, entries.begin() + std::min(entries.size(), at + 400));
    ToolStatus part = verify_tool_entries("pdfa", "PDF/A validation tools", root, slice, "installer");
    joined.checked += part.checked;
    joined.missing.insert(joined.missing.end(), part.missing.begin(), part.missing.end());
    joined.damaged.insert(joined.damaged.end(), part.damaged.begin(), part.damaged.end());
  }
  // These are lists and not sets, so the workers' results must have been joined in inventory
  // order, whichever thread finished first.
  EXPECT_EQ(parallel.missing, joined.missing);
  EXPECT_EQ(parallel.damaged, joined.damaged);
  EXPECT_EQ(parallel.checked, joined.checked);
  // Hashed: all but the missing ones and those of the wrong kind or size.
  EXPECT_EQ(parallel.checked, entries.size() - expected_missing.size() - 3);
}

TEST_F(ToolTreeTest, AFolderThatIsGoneIsMissingAndEntriesThatLeaveItAreDamaged) {
  ToolStatus gone = verify_tool_entries("webview", "PDF display runtime", root / "nothing", entries, "installer");
  EXPECT_EQ(gone.state, "missing");
  // When the folder itself is gone, each listed file is still reported by name, and the state is
  // "missing" instead of "damaged".
  EXPECT_EQ(gone.missing.size(), entries.size());
  EXPECT_EQ(gone.checked, 0u);

  // The first and third paths would reach real files with the right contents, so they are refused
  // for how they are written. The second is absolute and would leave the folder altogether.
  std::vector<Entry> odd = {{"../tool/" + entry(0).path, entry(0).bytes, entry(0).sha256},
                            {"/etc/passwd", 1, std::string(64, 'a')},
                            {"./" + entry(1).path, entry(1).bytes, entry(1).sha256},
                            {entry(2).path + "/", entry(2).bytes, entry(2).sha256},
                            {std::string(entry(3).path).replace(entry(3).path.find('/'), 1, "\\"), entry(3).bytes,
                             entry(3).sha256}};
  ToolStatus status = verify_tool_entries("java", "PDF/A runtime", root, odd, "installer");
  EXPECT_EQ(status.damaged, (std::vector<std::string>{odd[0].path, odd[1].path, odd[2].path}));
  // Refused paths are reported as damaged and not as missing, so they must not appear here as
  // well.
  EXPECT_TRUE(status.missing.empty());
  EXPECT_EQ(status.checked, 2u) << "a trailing separator and a backslash still name the file";
}

TEST(ToolListTest, EmptyListsAndEmptyFilesAndThe500Threshold) {
  ScratchDir scratch;
  Progress progress;
  // An empty list in an existing folder leaves nothing to find fault with, so it is ready. The
  // progress still gets one report, 0 of 0, so a listener hears that the check ended.
  ToolStatus empty = verify_tool_entries("pdfa", "PDF/A validation tools", scratch.path(), {}, "installer",
                                         progress.reporter());
  EXPECT_EQ(empty.state, "ready");
  EXPECT_EQ(empty.checked, 0u);
  EXPECT_EQ(progress.reports, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));

  // Exactly 500 files, the smallest list that is split among the threads.
  make_tool_tree(fs::path(scratch.path()) / "t", 500);
  auto entries = integrity::list_tool_folder(fs::path(scratch.path()) / "t");
  // File 0 was written without content and comes first in the list. The digest below is that of no
  // bytes at all.
  ASSERT_EQ(entries[0].bytes, 0u);
  EXPECT_EQ(entries[0].sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Progress parallel;
  ToolStatus status = verify_tool_entries("java", "x", fs::path(scratch.path()) / "t", entries, "installer",
                                          parallel.reporter());
  EXPECT_EQ(status.checked, 500u) << "empty files are hashed too";
  // Four chunks of 125: each reports at 0, 100 and its end.
  EXPECT_EQ(parallel.reports.size(), 12u);
}

TEST(ToolListTest, AFailingWorkerFailsTheWholeCheck) {
  ScratchDir scratch;
  make_tool_tree(fs::path(scratch.path()) / "t", 600);
  auto entries = integrity::list_tool_folder(fs::path(scratch.path()) / "t");
  // Counted atomically because the reporter runs on the worker threads.
  std::atomic<int> calls{0};
  auto reporter = [&](std::uint64_t, std::uint64_t) {
    // One call fails, the third. Four workers with 150 files each report at 0, 100 and 150, which
    // makes 12 calls, so the third is sure to come.
    if (++calls == 3) throw std::runtime_error("reporter failed");
  };
  try {
    verify_tool_entries("java", "x", fs::path(scratch.path()) / "t", entries, "installer", reporter);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    // The reporter's own message does not get through: whatever stopped a worker, the caller sees
    // this one text.
    EXPECT_STREQ(e.what(), "integrity worker");
  }
}

TEST(ToolListTest, TheInventoryReaderRefusesWhatTheBuildNeverWrites) {
  // An unknown field is skipped, even with a nested value, so an inventory may carry more than the
  // reader needs.
  EXPECT_NO_THROW(integrity::parse_tool_inventory(
      R"({"office":[{"path":"a","bytes":1,"sha256":"x","other":[1]}],"java":[],"pdfa":[],"webview":[]})"));
  // In turn: a repeated field, a missing size, a negative size, text after the end, and a list
  // where an object belongs. They share one message, so the caller cannot tell them apart.
  for (const char* bad : {R"({"office":[{"path":"a","bytes":1,"sha256":"x","path":"b"}]})",
                          R"({"office":[{"path":"a","sha256":"x"}]})", R"({"office":[{"path":"a","bytes":-1,"sha256":"x"}]})",
                          R"({"office":[]} x)", "[]"}) {
    try {
      integrity::parse_tool_inventory(bad);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "compiled tool inventory") << bad;
    }
  }
  try {
    // An inventory without a "java" list parses without complaint; the gap shows when that list is
    // asked for.
    integrity::tool_list(integrity::parse_tool_inventory(R"({"office":[]})"), "java");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no entry found for key");
  }
}

TEST(ToolListTest, LinksInAToolFolderStopTheInventoryGenerator) {
  ScratchDir scratch;
  write_file(scratch / "t/a.txt", "a");
  // The link points to a file in the same folder and is refused even so: the generator accepts no
  // links, wherever they lead.
  fs::create_symlink("a.txt", scratch / "t/b.txt");
  EXPECT_THROW(integrity::list_tool_folder(scratch / "t"), std::runtime_error);
}

// Builds a small installation with one file per tool and a matching inventory. The context finds
// its folders through functions, so a test can move or remove a tool by changing the disk or
// replacing a single function.
class InspectToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = fs::path(scratch.path()) / "program";
    for (const char* tool : {"java", "veraPDF-1.30.3", "webview2-fixed"}) {
      write_file((program / tool / "bin/tool").string(), std::string("tool ") + tool);
    }
    write_file((fs::path(scratch.path()) / "suite/program/soffice").string(), "launcher");
    context.program_folder = [this] { return std::optional<fs::path>(program); };
    context.resource_folder = [] { return std::optional<fs::path>(); };
    // This folder is named but not created, so the office check falls back to the suite until a
    // test creates it.
    context.office_component_folder = [this] { return std::optional<fs::path>(fs::path(scratch.path()) / "component"); };
    // Gives the launcher file and not the folder. The suite's root, which the office list is
    // relative to, lies two levels above it.
    context.locate_office = [this] { return std::optional<fs::path>(fs::path(scratch.path()) / "suite/program/soffice"); };
    lists["java"] = integrity::list_tool_folder(program / "java");
    lists["pdfa"] = integrity::list_tool_folder(program / "veraPDF-1.30.3");
    lists["webview"] = integrity::list_tool_folder(program / "webview2-fixed");
    lists["office"] = integrity::list_tool_folder(fs::path(scratch.path()) / "suite");
    // Comes last because it turns the finished lists into text; a list added afterwards would not
    // be in the inventory.
    context.inventory_text = inventory_text(lists);
  }
  std::vector<ToolStatus> inspect() { return integrity::inspect_tools(app, context); }

  ScratchDir scratch;
  fs::path program;
  std::map<std::string, std::vector<Entry>> lists;
  integrity::ToolsContext context;
  SyncRecordingApp app;
};

TEST_F(InspectToolsTest, FourToolsInOrderWithTheirNamesFoldersAndRepairs) {
  auto statuses = inspect();
  ASSERT_EQ(statuses.size(), 4u);
  const std::vector<std::tuple<std::string, std::string, fs::path, std::string>> expected = {
      {"office", "Document conversion tools", fs::path(scratch.path()) / "suite", "office"},
      {"java", "PDF/A runtime", program / "java", "installer"},
      {"pdfa", "PDF/A validation tools", program / "veraPDF-1.30.3", "installer"},
      {"webview", "PDF display runtime", program / "webview2-fixed", "installer"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(statuses[i].id, std::get<0>(expected[i]));
    EXPECT_EQ(statuses[i].name, std::get<1>(expected[i]));
    // Compared tool by tool in a fixed order, because later tests pick the statuses by position: 0
    // is office and 2 is pdfa.
    EXPECT_EQ(statuses[i].folder, std::get<2>(expected[i]).string());
    EXPECT_EQ(statuses[i].repair, std::get<3>(expected[i]));
    EXPECT_EQ(statuses[i].state, "ready") << statuses[i].id;
  }
  EXPECT_FALSE(integrity::tools_need_installer(statuses));
  std::set<std::string> names;
  // Each tool sends several reports under its display name, so a set reduces them to the names
  // that appeared.
  for (const auto& p : app.payloads("tool-integrity-progress")) names.insert(p["name"]);
  EXPECT_EQ(names, (std::set<std::string>{"Document conversion tools", "PDF/A runtime", "PDF/A validation tools",
                                          "PDF display runtime"}));
  // Compared as text, which pins the order of the fields as well as their values. One file was
  // checked because the tool folder holds one.
  EXPECT_EQ(integrity::to_json(statuses[1]).dump(),
            R"({"id":"java","name":"PDF/A runtime","state":"ready","folder":")" + (program / "java").string() +
                R"(","checked":1,"missing":[],"damaged":[],"repair":"installer"})");
}

TEST_F(InspectToolsTest, TheOfficeFolderIsTheComponentWhenItExistsElseTheSuiteElseBesideTheProgram) {
  const fs::path component = fs::path(scratch.path()) / "component";
  // An empty component folder is enough to be chosen over the intact suite. The folder exists but
  // its listed file does not, hence "damaged" below; the last case has no folder at all and is
  // "missing".
  fs::create_directories(component);
  EXPECT_EQ(integrity::check_office_tool(app, context).folder, component.string());
  EXPECT_EQ(integrity::check_office_tool(app, context).state, "damaged");
  fs::remove(component);
  context.locate_office = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(integrity::check_office_tool(app, context).folder, (program / "libreoffice").string());
  EXPECT_EQ(integrity::check_office_tool(app, context).state, "missing");
}

TEST_F(InspectToolsTest, OnlyInstallerToolsNeedTheInstaller) {
  // Removes the file and leaves its folder, which makes the tool damaged and not missing.
  fs::remove(fs::path(scratch.path()) / "suite/program/soffice");
  auto statuses = inspect();
  EXPECT_EQ(statuses[0].state, "damaged");
  EXPECT_FALSE(integrity::tools_need_installer(statuses)) << "the office tool is repaired by its component";
  // Java and the display runtime are still intact, so a single unusable installer tool is enough
  // to need the installer.
  fs::remove_all(program / "veraPDF-1.30.3");
  statuses = inspect();
  EXPECT_EQ(statuses[2].state, "missing");
  EXPECT_TRUE(integrity::tools_need_installer(statuses));
}

TEST_F(InspectToolsTest, ACommandFailureInsideTheCheckIsAnsweredAsTheComponentCheckCode) {
  CommandTable table;
  register_update_commands(table);
  const CommandEntry* entry = table.find("inspect_tool_files");
  ASSERT_NE(entry, nullptr);
  // The registered body with a context whose compiled inventory does not read.
  context.inventory_text = "{";
  // A copy of the registered entry with a new handler: its other settings stay as registered, and
  // the table is not touched.
  CommandEntry failing = *entry;
  failing.handler = [this](CommandContext& ctx) { return integrity::inspect_tool_files(ctx, context); };
  CommandCall call;
  call.name = "inspect_tool_files";
  call.window = "main";
  call.args = nlohmann::json::object();
  ManagedStates states;
  // Goes through the dispatcher, because what counts is the answer the window gets: a fixed code
  // and not the text of the parser's error.
  CommandResult result = run_command(failing, call, states, app);
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error, "COMPONENT_CHECK_FAILED");
}

// dpkg's records as dpkg writes them: every installed path in ".list", the MD5 of each regular
// file in ".md5sums".
TEST(SystemPackagesTest, AFileCountsWhenBothRecordsNameIt) {
  ScratchDir scratch;
  const fs::path info = fs::path(scratch.path()) / "info";
  // The list also names folders and a configuration file without a digest; neither may end up in
  // the result.
  write_file((info / "suite-core:amd64.list").string(),
             "/.\n/usr\n/usr/lib/suite\n/usr/lib/suite/a b.so\n/usr/lib/suite/kept.conf\n/usr/lib/suite/c.so\n");
  // Holds an upper-case digest, a path with a space, a broken line and a file that the list does
  // not name. Of the three readable lines, two are in both records.
  write_file((info / "suite-core:amd64.md5sums").string(),
             "0123456789ABCDEF0123456789abcdef  usr/lib/suite/a b.so\n"
             "not a line\n"
             "fedcba9876543210fedcba9876543210  usr/share/doc/suite-core/left-out\n"
             "00112233445566778899aabbccddeeff  usr/lib/suite/c.so\n");
  write_file((info / "other.list").string(), "/usr/bin/other\n");
  write_file((info / "other.md5sums").string(), "");
  write_file((info / "suite-core:amd64.postinst").string(), "/usr/lib/suite/not-a-record\n");
  // The list writes "/usr/..." and the digest record "usr/...", so the leading slash must not
  // matter when they are matched. Digests come back in lower case, ready to be compared with
  // computed ones.
  EXPECT_EQ(integrity::package_files(info, "suite-core:amd64"),
            (std::vector<integrity::PackageFile>{{"usr/lib/suite/a b.so", "0123456789abcdef0123456789abcdef"},
                                                 {"usr/lib/suite/c.so", "00112233445566778899aabbccddeeff"}}))
      << "a path the installation left out is no file of this system; a conffile has no digest here";
  // Names come back in order and keep their architecture suffix, so they can be passed on to
  // package_files. "other" is found although its digest record is empty, since this search goes by
  // the ".list" files.
  EXPECT_EQ(integrity::packages_with_paths(info, [](const std::string& p) { return p.starts_with("/usr/"); }),
            (std::vector<std::string>{"other", "suite-core:amd64"}));
  // That path stands in the ".postinst" file alone, so a match here would mean that other files
  // are read as records.
  EXPECT_EQ(integrity::packages_with_paths(info, [](const std::string& p) { return p == "/usr/lib/suite/not-a-record"; }),
            std::vector<std::string>{});
  // A records folder that does not exist gives an empty answer and no exception, and so does an
  // unknown package on the next check.
  EXPECT_TRUE(integrity::packages_with_paths(fs::path(scratch.path()) / "none", [](const std::string&) { return true; })
                  .empty());
  EXPECT_TRUE(integrity::package_files(info, "absent").empty());
}

// A private copy of dpkg's records of one real package of the office suite (python3-uno) and of
// the files it installed, below a private root.
class SystemPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path system_info = "/var/lib/dpkg/info";
    // The test depends on a machine with dpkg and this package installed; without them it fails
    // here and not somewhere less clear.
    ASSERT_TRUE(fs::exists(system_info / "python3-uno.md5sums")) << "python3-uno is installed with the office suite";
    info = fs::path(scratch.path()) / "info";
    root = fs::path(scratch.path()) / "root";
    fs::create_directories(info);
    for (const char* record : {"python3-uno.list", "python3-uno.md5sums"}) fs::copy_file(system_info / record, info / record);
    // Read from the private copy, so the tests work with the same records that the check will see.
    files = integrity::package_files(info, "python3-uno");
    ASSERT_GT(files.size(), 10u);
    for (const auto& f : files) {
      fs::create_directories((root / f.path).parent_path());
      // The recorded paths have no leading slash. With one, joining would drop `root` and the
      // target would be the system's own file.
      fs::copy_file(fs::path("/") / f.path, root / f.path);
    }
    // An inventory without lists makes the check turn to the package records instead.
    context.inventory_text = inventory_text({});
    context.program_folder = [this] { return std::optional<fs::path>(fs::path(scratch.path()) / "program"); };
    context.office_component_folder = [this] { return std::optional<fs::path>(fs::path(scratch.path()) / "component"); };
    // The real location of the suite is used to find its packages, while the files are verified
    // below the private root.
    context.locate_office = [] { return std::optional<fs::path>("/usr/lib/libreoffice/program/soffice"); };
    context.package_info_dir = info;
    context.package_root = root;
  }
  // The first non-empty file of the package whose path contains `part`.
  std::size_t file_index(const std::string& part) {
    // Skips empty files because a caller changes the byte in the middle. If nothing matches, the
    // failure is recorded and 0 is returned, so the test goes on but cannot pass.
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].path.find(part) != std::string::npos && fs::file_size(root / files[i].path) > 0) return i;
    }
    ADD_FAILURE() << "no file " << part;
    return 0;
  }

  ScratchDir scratch;
  fs::path info, root;
  std::vector<integrity::PackageFile> files;
  integrity::ToolsContext context;
  SyncRecordingApp app;
};

TEST_F(SystemPackageTest, TheSystemOfficeSuiteIsCheckedAgainstWhatItsPackagesInstalled) {
  ToolStatus status = integrity::check_office_tool(app, context);
  EXPECT_EQ(status.state, "ready");
  EXPECT_EQ(status.checked, files.size());
  // For packages the folder is the root that the recorded paths start from, since their files do
  // not share one tool folder.
  EXPECT_EQ(status.folder, root.string());
  EXPECT_EQ(status.repair, "office");

  // One file changed (same size), one removed, one replaced by a link to an identical copy.
  const std::size_t changed = file_index(".so");
  std::string bytes = read_file((root / files[changed].path).string());
  bytes[bytes.size() / 2] ^= 0x01;
  write_file((root / files[changed].path).string(), bytes);
  const std::size_t removed = file_index(".py");
  fs::remove(root / files[removed].path);
  std::size_t linked = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Keeps the last match that the other two changes have not used. 0 stands for none found,
    // which the assertion below catches.
    if (i != changed && i != removed && files[i].path.ends_with(".py")) linked = i;
  }
  ASSERT_NE(linked, 0u);
  const fs::path original = fs::path(scratch.path()) / "original.py";
  // Moves the file instead of copying it, which frees its place for the link and keeps the
  // contents identical.
  fs::rename(root / files[linked].path, original);
  fs::create_symlink(original, root / files[linked].path);

  status = integrity::check_office_tool(app, context);
  EXPECT_EQ(status.state, "damaged");
  EXPECT_EQ(status.missing, std::vector<std::string>{files[removed].path});
  // The order of the changed and linked files depends on the package, so both sides are sorted
  // first.
  EXPECT_EQ(sorted(status.damaged), sorted({files[changed].path, files[linked].path}));
  EXPECT_EQ(status.checked, files.size() - 2) << "the changed file was hashed, the removed and linked ones not";
  EXPECT_FALSE(app.payloads("tool-integrity-progress").empty());
}

TEST_F(SystemPackageTest, EachToolMapsToThePackagesItRunsFromAndNoFilesIsMissing) {
  // The WebKitGTK libraries and the Java home name the packages of their files.
  const fs::path library = fs::path("/") / files[file_index(".so")].path;
  // The first library belongs to no recorded package and is passed over; the second one is enough
  // to name the package.
  context.webview_libraries = [library] { return std::vector<fs::path>{"/lib/not-recorded.so", library}; };
  context.java_home = [] { return std::optional<fs::path>("/usr/lib/jvm/not-recorded"); };
  auto statuses = integrity::inspect_tools(app, context);
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[0].state, "ready");
  EXPECT_EQ(statuses[3].id, "webview");
  EXPECT_EQ(statuses[3].state, "ready");
  // One library brings in its whole package: all its files are checked, not just that library.
  EXPECT_EQ(statuses[3].checked, files.size());
  EXPECT_EQ(statuses[3].repair, "installer");
  // No package has files in that Java home and no validator is shipped: nothing to verify.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(statuses[i].state, "missing") << statuses[i].id;
    EXPECT_EQ(statuses[i].checked, 0u) << statuses[i].id;
  }
  // With no package found, the status names the place beside the program where a shipped runtime
  // would be.
  EXPECT_EQ(statuses[1].folder, (fs::path(scratch.path()) / "program/java").string());
  EXPECT_TRUE(integrity::tools_need_installer(statuses));

  // Without the package records nothing vouches for any tool: all four are missing, none ready.
  context.package_info_dir.clear();
  statuses = integrity::inspect_tools(app, context);
  for (const ToolStatus& status : statuses) {
    EXPECT_EQ(status.state, "missing") << status.id;
    EXPECT_EQ(status.checked, 0u) << status.id;
  }
  // The missing list is empty although the state is "missing": without an inventory there are no
  // file names to report.
  EXPECT_EQ(integrity::to_json(statuses[2]).dump(),
            R"({"id":"pdfa","name":"PDF/A validation tools","state":"missing","folder":")" +
                (fs::path(scratch.path()) / "program/veraPDF-1.30.3").string() +
                R"(","checked":0,"missing":[],"damaged":[],"repair":"installer"})");
  // An office component folder with no office list to check it against is no verified tool either.
  fs::create_directories(fs::path(scratch.path()) / "component/program");
  // Differs from the empty component folder in the inventory tests, which is "damaged": there a
  // list names the files that should be present, here nothing does.
  EXPECT_EQ(integrity::check_office_tool(app, context).state, "missing");
}

}  // namespace
}  // namespace zarvo::testing
