// The office component installation with small packages built by wixl at test time: download,
// digest, extraction with msiextract, the completed tree, verification against the office list
// and the swap; each failure with its code, and what it leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "src/components/component_download.h"
#include "src/components/install_office_component.h"
#include "src/components/msi_extract.h"
#include "src/components/office_component.h"
#include "src/components/swap_component_folder.h"
#include "tests/updates/support/run_program.h"
#include "tests/updates/support/update_env.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // path below the product folder -> content

// The installed tree of the test package: the launcher and interpreter, a runtime library in
// "System64" that the installation copies into "program", and other files.
const Files kProduct = {
    {"program/soffice.com", "office launcher"},
    {"program/python.exe", "office python"},
    {"System64/vcruntime140.dll", "runtime library"},
    {"System64/notes.txt", "not a library"},
    {"share/registry/main.xcd", std::string(40'000, 'r')},
};

// Builds an MSI with wixl whose files install below "Program Files/LibreOffice".
std::string build_msi(const std::string& dir, const Files& files, const std::string& name) {
  // The test packages share one dir, so the package name goes into the source folder, the .wxs and
  // the .msi; two packages with the same name would overwrite each other's files.
  fs::create_directories(dir + "/src-" + name);
  // Each folder becomes one Component. The standard test product gives three: System64, program
  // and share/registry. Paths must be relative and name a folder: a file without one would make
  // dirs("") call itself without end below, and an absolute path would keep the ancestor loop
  // running at "/".
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_folder;
  int sources = 0;
  for (const auto& [path, content] : files) {
    const fs::path p(path);
    // Sources are named relative to the .wxs file, as wixl resolves them.
    auto& list = by_folder[p.parent_path().string()];
    // Sources get running numbers instead of their own names, so the first file in map order,
    // System64/notes.txt, becomes src-good/0. A path with ".." in it therefore stays inside dir
    // while the package is built; it appears in the package's folder names alone.
    const std::string source = "src-" + name + "/" + std::to_string(sources++);
    write_file(dir + "/" + source, content);
    list.emplace_back(p.filename().string(), source);
  }
  std::string components, refs;
  std::string tree;
  int n = 0;
  std::map<std::string, std::string> folder_xml;
  for (const auto& [folder, list] : by_folder) {
    std::string xml = "<Component Id=\"C" + std::to_string(n) + "\" Guid=\"*\">";
    for (std::size_t i = 0; i < list.size(); ++i) {
      xml += "<File Id=\"F" + std::to_string(n) + "_" + std::to_string(i) + "\" Name=\"" + list[i].first +
             "\" Source=\"" + list[i].second + "\"/>";
    }
    xml += "</Component>";
    refs += "<ComponentRef Id=\"C" + std::to_string(n) + "\"/>";
    // The ids only have to be unique within the package: the second file of the first folder is
    // F0_1 in component C0. The reference collected in refs ties the component to the single
    // feature, which is what gets its files installed.
    folder_xml[folder] += xml;
    ++n;
  }
  // Nested Directory elements for every folder.
  std::map<std::string, std::map<std::string, std::string>> children;  // parent -> name -> xml
  for (const auto& [folder, xml] : folder_xml) {
    const fs::path f(folder);
    // Appending rather than assigning matters because the entry may already exist, empty, as an
    // ancestor of another folder.
    children[f.parent_path().string()][f.filename().string()] += xml;
    // Every ancestor appears as a folder of its own parent, also one without files.
    for (fs::path up = f.parent_path(); !up.empty(); up = up.parent_path()) {
      // The bare index creates an empty entry if there is none and leaves an existing one alone.
      // For share/registry, the files go under children["share"]["registry"] and this adds
      // children[""]["share"], without which dirs("") would never reach them.
      children[up.parent_path().string()][up.filename().string()];
    }
  }
  int d = 0;
  // A std::function, since the lambda has to call itself by name. Looking up a folder without
  // subfolders inserts an empty map into children during the walk; std::map keeps its iterators
  // and references valid on insertion, so the loops in progress are unaffected.
  std::function<std::string(const std::string&)> dirs = [&](const std::string& parent) {
    std::string out;
    for (const auto& [child, xml] : children[parent]) {
      // The full path is the key of the next level: "share" at the top, then "share/registry". A
      // leading slash at the top level would miss the keys built above.
      const std::string full = parent.empty() ? child : parent + "/" + child;
      out += "<Directory Id=\"D" + std::to_string(d++) + "\" Name=\"" + child + "\">" + xml + dirs(full) +
             "</Directory>";
    }
    return out;
  };
  const std::string wxs = std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Office Test" Version="26.8.1" Manufacturer="Tests" UpgradeCode="12345678-1234-1234-1234-123456789012" Language="1033">
    <Package InstallerVersion="200" Compressed="yes"/>
    <Media Id="1" Cabinet="p.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder"><Directory Id="INSTALLDIR" Name="LibreOffice">)") +
                          dirs("") + R"(</Directory></Directory></Directory>
    <Feature Id="All" Level="1">)" + refs + R"(</Feature>
  </Product>
</Wix>
)";
  const std::string wxs_path = dir + "/" + name + ".wxs";
  const std::string msi_path = dir + "/" + name + ".msi";
  write_file(wxs_path, wxs);
  const ProgramRun built = run_program("/usr/bin/wixl", {"-o", msi_path, wxs_path});
  // A failed build throws out of the Packages constructor. The static in packages() then counts as
  // not initialised, so each later test that asks for a package tries the build again and fails
  // with the same message.
  if (built.exit_code != 0) throw std::runtime_error("wixl failed for " + name + ": " + built.err);
  return read_file(msi_path);
}

// The office list of a product tree as the installation completes it.
std::vector<integrity::Entry> office_list(const Files& product) {
  Files installed = product;
  for (const auto& [path, content] : product) {
    // The prefix "System64/" is nine characters long, so substr(9) leaves the path below it:
    // System64/vcruntime140.dll is listed a second time as program/vcruntime140.dll, while
    // notes.txt is not. The standard product of five files gives a list of six entries.
    if (path.rfind("System64/", 0) == 0 && path.ends_with(".dll")) installed["program/" + path.substr(9)] = content;
  }
  std::vector<integrity::Entry> out;
  for (const auto& [path, content] : installed) out.push_back({path, content.size(), sha256_of(content)});
  return out;
}

// The test packages, built once for the suite.
struct Packages {
  ScratchDir dir;
  std::string good, without_python, without_system64, escape;
  Packages() {
    Files no_python = kProduct;
    no_python.erase("program/python.exe");
    Files no_system64;
    for (const auto& [p, c] : kProduct) {
      // Without the System64 folder there is no library to copy into program, so the tree lacks
      // entries that the office list names.
      if (p.rfind("System64/", 0) != 0) no_system64[p] = c;
    }
    Files escaping = kProduct;
    // Files install below Program Files/LibreOffice, so from program the four steps up pass
    // LibreOffice, Program Files and the extraction root and end one level above that root. With
    // fewer steps the file would still land inside it.
    escaping["program/../../../../escaped.txt"] = "outside";
    good = build_msi(dir.path(), kProduct, "good");
    without_python = build_msi(dir.path(), no_python, "no-python");
    without_system64 = build_msi(dir.path(), no_system64, "no-system64");
    escape = build_msi(dir.path(), escaping, "escape");
  }
};

const Packages& packages() {
  // Built on first use and never deleted, so references to the package contents stay valid to the
  // end of the process.
  static const Packages* built = new Packages;
  return *built;
}

// One installation's world: a server with the package, a components folder, the office list of
// the test product, no office suite elsewhere, and an empty conversion job registry.
struct Rig {
  Rig() {
    context.version = "26.8.1";
    context.download_url = env.server().url("/LibreOffice.msi");
    context.package_sha256 = sha256_of(packages().good);
    // The closures below hold their own copies of these paths, so they do not depend on the
    // lifetime of the locals in this constructor.
    const fs::path components = components_dir();
    context.components_dir = [components] { return std::optional<fs::path>(components); };
    context.https.trust_file = env.pki().ca_cert;
    context.https.connect_timeout = std::chrono::seconds(5);
    context.https.total_timeout = std::chrono::seconds(20);
    context.https.max_redirects = 10;
    context.extractor = "/usr/bin/msiextract";
    context.extract_poll = std::chrono::milliseconds(20);
    // The list describes the completed standard product whatever package is served. That is how a
    // package with a matching digest can still fail the later verification of its tree.
    context.tools.inventory_text = inventory_text({{"office", office_list(kProduct)}});
    const fs::path program = fs::path(env.scratch().path()) / "program";
    context.tools.program_folder = [program] { return std::optional<fs::path>(program); };
    context.tools.resource_folder = [] { return std::optional<fs::path>(); };
    const fs::path folder = component();
    context.tools.office_component_folder = [folder] { return std::optional<fs::path>(folder); };
    // With no suite to be found the reported status stays "ready": false, even after a successful
    // installation; the status test replaces this function to see the other answer.
    context.tools.locate_office = [] { return std::optional<fs::path>(); };
    context.state = std::make_shared<components::ComponentState>();
    serve(packages().good);
  }

  fs::path components_dir() const { return env.data_dir() / "components"; }
  fs::path component() const { return components_dir() / "LibreOffice-26.8.1"; }
  void serve(const std::string& body) { env.server().route("/LibreOffice.msi", Reply{200, body}); }
  // Serves another package and expects its digest too, so that the installation gets past the
  // download check and fails on the contents. Calling serve() alone leaves the old digest in place
  // and produces a checksum failure instead.
  void use_package(const std::string& body) {
    serve(body);
    context.package_sha256 = sha256_of(body);
  }
  std::string install() {
    auto result = components::run_office_component_install(app, jobs, context);
    return result ? "OK" : result.error();
  }
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const auto& p : app.payloads("office-component-progress")) {
      const std::string phase = p["phase"];
      // Only neighbouring repeats are folded, so several download reports count as one phase,
      // while the "verifying" before and the one after "installing" both remain in the list.
      if (out.empty() || out.back() != phase) out.push_back(phase);
    }
    return out;
  }
  std::vector<std::string> names_with(const std::string& part) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a components folder that does not exist gives an empty list instead of
    // an exception; some failures are examined before anything has created it.
    for (const auto& e : fs::directory_iterator(components_dir(), ec)) {
      const std::string name = e.path().filename().string();
      if (name.find(part) != std::string::npos) out.push_back(name);
    }
    return out;
  }

  // The environment is declared first, so it is constructed before the other members and destroyed
  // after them.
  UpdateEnv env;
  components::ComponentContext context;
  OfficeJobs jobs;
  SyncRecordingApp app;
};

TEST(ComponentTest, DownloadsChecksExtractsCompletesAndSwapsInTheComponent) {
  Rig rig;
  auto status = components::run_office_component_install(rig.app, rig.jobs, rig.context);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->dump(), R"({"ready":false,"version":"26.8.1"})");
  EXPECT_EQ(rig.phases(), (std::vector<std::string>{"checking", "downloading", "verifying", "installing", "verifying",
                                                    "ready"}));
  const auto progress = rig.app.payloads("office-component-progress");
  const std::uint64_t size = packages().good.size();
  // Entry 0 is "checking". The fixed positions also require that no further download report comes
  // between the one at zero bytes and the "verifying" one at full size.
  EXPECT_EQ(progress[1], nlohmann::json({{"phase", "downloading"}, {"downloaded", 0}, {"total", size}}));
  EXPECT_EQ(progress[2], nlohmann::json({{"phase", "verifying"}, {"downloaded", size}, {"total", size}}));
  // The list contains the completed tree, so this also looks for the library copied into program.
  // Only sizes are compared here; the digests are the concern of the installation's own
  // verification.
  for (const auto& entry : office_list(kProduct)) {
    EXPECT_EQ(read_file((rig.component() / entry.path).string()).size(), entry.bytes) << entry.path;
  }
  EXPECT_EQ(read_file((rig.components_dir() / "LibreOffice-26.8.1.msi").string()), packages().good)
      << "the package is kept";
  EXPECT_TRUE(rig.names_with("download-").empty());
  EXPECT_TRUE(rig.names_with("-install-").empty());
  EXPECT_TRUE(rig.names_with("-extract-").empty());

  // Once ready, a second run installs nothing.
  SyncRecordingApp again;
  ASSERT_TRUE(components::run_office_component_install(again, rig.jobs, rig.context));
  std::vector<std::string> second;
  for (const auto& p : again.payloads("office-component-progress")) second.push_back(p["phase"]);
  EXPECT_EQ(second, (std::vector<std::string>{"checking", "ready"}));
  EXPECT_EQ(rig.env.server().count("/LibreOffice.msi"), 1u);
}

TEST(ComponentTest, AStoredPackageIsReusedAndADamagedComponentIsReplacedKeepingABackup) {
  Rig rig;
  ASSERT_EQ(rig.install(), "OK");
  write_file((rig.component() / "program/soffice.com").string(), "changed launcher");
  // Clears the events of the first run, so that phases() below describes the second one alone.
  rig.app.emitted.clear();
  ASSERT_EQ(rig.install(), "OK");
  EXPECT_EQ(rig.env.server().count("/LibreOffice.msi"), 1u) << "the stored package matched its digest";
  EXPECT_EQ(rig.phases(), (std::vector<std::string>{"checking", "installing", "verifying", "ready"}));
  EXPECT_EQ(read_file((rig.component() / "program/soffice.com").string()), "office launcher");
  const auto backups = rig.names_with("-backup-");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(read_file((rig.components_dir() / backups[0] / "program/soffice.com").string()), "changed launcher");

  // A stored package with one byte changed is downloaded again.
  std::string stored = packages().good;
  // Flipping one bit keeps the length, so the change can be noticed through the digest but not
  // through the size.
  stored[stored.size() / 2] ^= 1;
  write_file((rig.components_dir() / "LibreOffice-26.8.1.msi").string(), stored);
  // An intact component would end the run at "ready" without a look at the stored package, so it
  // has to go first.
  fs::remove_all(rig.component());
  ASSERT_EQ(rig.install(), "OK");
  EXPECT_EQ(rig.env.server().count("/LibreOffice.msi"), 2u);
}

TEST(ComponentTest, FailuresGiveTheirCodesAndLeaveTheirTraces) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    std::string expected;
    bool tree_left;  // an extraction or staging folder remains
  };
  // The order of the steps shows in the last column. Download failures leave no tree, since
  // nothing has been unpacked yet; a running conversion does leave one, so that refusal comes
  // after the unpacking and not at the start.
  const std::vector<Case> cases = {
      {"corrupt download",
       [](Rig& r) {
         std::string body = packages().good;
         body[body.size() / 3] ^= 1;
         r.serve(body);
       },
       "COMPONENT_CHECKSUM_FAILED", false},
      {"not found", [](Rig& r) { r.env.server().route("/LibreOffice.msi", Reply{404, "no"}); },
       "COMPONENT_DOWNLOAD_FAILED", false},
      {"larger than allowed", [](Rig& r) { r.context.max_download_bytes = packages().good.size() - 1; },
       "COMPONENT_DOWNLOAD_FAILED", false},
      {"dropped part-way",
       [](Rig& r) {
         Reply reply{200, packages().good};
         reply.drop_after = packages().good.size() / 2;
         r.env.server().route("/LibreOffice.msi", reply);
       },
       "COMPONENT_DOWNLOAD_FAILED", false},
      {"failing extractor",
       [](Rig& r) {
         const std::string script = r.env.scratch() / "failing-extractor";
         write_file(script, "#!/bin/sh\nexit 3\n");
         ::chmod(script.c_str(), 0755);
         r.context.extractor = script;
       },
       "COMPONENT_INSTALL_FAILED", true},
      {"member path leaving the folder", [](Rig& r) { r.use_package(packages().escape); },
       "COMPONENT_INSTALL_FAILED", true},
      {"no interpreter in the package", [](Rig& r) { r.use_package(packages().without_python); },
       "COMPONENT_INSTALL_FAILED", true},
      {"no runtime libraries, so the tree does not verify", [](Rig& r) { r.use_package(packages().without_system64); },
       "COMPONENT_CHECKSUM_FAILED", true},
      {"a conversion is running",
       [](Rig& r) { (*r.jobs.jobs.lock())["job-1"] = std::make_shared<std::atomic<bool>>(false); },
       "COMPONENT_INSTALL_BUSY", true},
      {"no data folder", [](Rig& r) { r.context.components_dir = [] { return std::optional<fs::path>(); }; },
       "COMPONENT_STORAGE_ERROR", false},
  };
  for (const Case& c : cases) {
    // A new rig for each case, because arrange changes the context, the server's routes or the job
    // registry, and left-over folders would falsify the next case.
    Rig rig;
    c.arrange(rig);
    EXPECT_EQ(rig.install(), c.expected) << c.name;
    EXPECT_FALSE(fs::exists(rig.component())) << c.name;
    EXPECT_TRUE(rig.names_with("download-").empty()) << c.name;
    // Either kind of folder counts, as the failures stop at different steps.
    const bool left = !rig.names_with("-extract-").empty() || !rig.names_with("-install-").empty();
    EXPECT_EQ(left, c.tree_left) << c.name;
    // Nothing of the escaping member reached the disk anywhere around the components folder.
    for (const auto& e : fs::recursive_directory_iterator(rig.env.scratch().path())) {
      EXPECT_NE(e.path().filename(), "escaped.txt") << c.name;
    }
  }
}

TEST(ComponentTest, AnExtractorPastItsTimeLimitIsKilledWithItsProcessTree) {
  Rig rig;
  const std::string script = rig.env.scratch() / "slow-extractor";
  const std::string pids = rig.env.scratch() / "pids";
  // The shell starts a sleep in the background, records its process id and waits for it. The sleep
  // is thus a grandchild of the test, and ending the shell alone would leave it running.
  write_file(script, "#!/bin/sh\nsleep 30 &\necho $! > " + pids + "\nwait\n");
  ::chmod(script.c_str(), 0755);
  rig.context.extractor = script;
  rig.context.extract_time_limit = std::chrono::milliseconds(400);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.install(), "COMPONENT_INSTALL_FAILED");
  // The sleep lasts 30 seconds, so a return within 10 means that the 400 millisecond limit ended
  // the extraction, not the script itself.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  const pid_t sleeper = std::stoi(read_file(pids));
  // The grandchild is gone too (a zombie no longer counts as running); a signalled process may
  // take a moment to end.
  auto running = [sleeper] {
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists,
    // which is why its state is read from /proc as well; if that read fails the process counts as
    // running and the loop asks again.
    if (::kill(sleeper, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, comm, state;
    stat >> pid >> comm >> state;
    return !stat || state != "Z";
  };
  // Up to 100 rounds of 20 milliseconds, so about two seconds of patience.
  for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(running());
  EXPECT_FALSE(rig.names_with("-extract-").empty()) << "the extraction folder stays after a failure";
}

TEST(ComponentTest, OneInstallationAtATimeAndAFailureInsideLeavesItBusy) {
  Rig rig;
  PoisonableMutex::Guard held;
  ASSERT_EQ(rig.context.state->install_lock.try_take(held), PoisonableMutex::Take::Taken);
  EXPECT_EQ(rig.install(), "COMPONENT_INSTALL_BUSY");
  // An orderly release leaves the lock usable, so the next call gets as far as reading the
  // inventory.
  held.release();

  // An inventory that does not read is an internal failure: thrown, and the guard stays poisoned.
  rig.context.tools.inventory_text = "{";
  EXPECT_THROW(components::run_office_component_install(rig.app, rig.jobs, rig.context), std::runtime_error);
  // The inventory is good again and nobody holds the lock, so the busy answer below can come only
  // from the poisoned guard.
  rig.context.tools.inventory_text = inventory_text({{"office", office_list(kProduct)}});
  EXPECT_EQ(rig.install(), "COMPONENT_INSTALL_BUSY");
}

TEST(ComponentTest, StatusReportsAnOfficeSuiteFoundAnywhere) {
  Rig rig;
  EXPECT_EQ(components::get_office_component_status(rig.context).dump(), R"({"ready":false,"version":"26.8.1"})");
  rig.context.tools.locate_office = [] { return std::optional<fs::path>("/usr/lib/libreoffice/program/soffice"); };
  EXPECT_EQ(components::get_office_component_status(rig.context).dump(), R"({"ready":true,"version":"26.8.1"})");
  EXPECT_EQ(components::office_component_folder(rig.context), rig.component()) << "named whether or not it exists";
  rig.context.components_dir = [] { return std::optional<fs::path>(); };
  EXPECT_FALSE(components::office_component_folder(rig.context));
}

TEST(ComponentSwapTest, RefusesFoldersOutsideTheComponentsFolderAndLinks) {
  ScratchDir scratch;
  const fs::path components = fs::path(scratch.path()) / "components";
  const fs::path staging = components / "LibreOffice-26.8.1-install-x";
  const fs::path component = components / "LibreOffice-26.8.1";
  write_file((staging / "a").string(), "new");
  // This target lies inside the components folder, but its name is not the one that belongs to
  // version 26.8.1.
  EXPECT_EQ(components::swap_component_folder(components, staging, components / "Other", "26.8.1").error(),
            "COMPONENT_STORAGE_ERROR");
  write_file((fs::path(scratch.path()) / "elsewhere/s/a").string(), "x");
  EXPECT_EQ(components::swap_component_folder(components, fs::path(scratch.path()) / "elsewhere/s", component,
                                              "26.8.1")
                .error(),
            "COMPONENT_STORAGE_ERROR");
  fs::create_directory_symlink(fs::path(scratch.path()) / "elsewhere", component);
  EXPECT_EQ(components::swap_component_folder(components, staging, component, "26.8.1").error(),
            "COMPONENT_STORAGE_ERROR");
  EXPECT_TRUE(fs::exists(staging / "a")) << "the staging folder is untouched";
  // Removes the link itself, not the folder it points to. The swap that follows uses the same
  // staging folder, which the three refusals must have left complete.
  fs::remove(component);
  ASSERT_TRUE(components::swap_component_folder(components, staging, component, "26.8.1"));
  EXPECT_EQ(read_file((component / "a").string()), "new");
}

TEST(MemberPathTest, OnlyRelativePathsThatStayInside) {
  for (const char* ok : {"Program Files/LibreOffice/program/soffice.com", "a", "a b/c.d", ".hidden/x"}) {
    EXPECT_TRUE(components::member_path_stays_inside(ok)) << ok;
  }
  // The rule is stricter than staying inside: "a/./b", "a//b" and "a/" would resolve to places
  // within the folder and are refused all the same, as are backslashes and control characters.
  for (const char* bad : {"", "/etc/passwd", "a/../../b", "..", "a/./b", "a//b", "a/", "a\\b", "a\nb", "a/..\x01"}) {
    EXPECT_FALSE(components::member_path_stays_inside(bad)) << bad;
  }
}

}  // namespace
}  // namespace zarvo::testing
