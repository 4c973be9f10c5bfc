/*
 * Chooses, for each tool, which files on this system to check and what record to check them
 * against, then hands the work to the verifiers. A tool is checked either as a folder against its
 * inventory list or as system packages against dpkg's digests. inspect_tools runs the office check
 * first and then the other tools in table order, resolving a folder for each. Whichever path is
 * taken, an empty set of files ends in nothing_to_check. Progress goes to the page through a
 * reporter built from the app handle and the tool's display name.
 */
#include "src/integrity/inspect_tools.h"

#include <sys/stat.h>

#include <set>

#include "src/integrity/system_packages.h"
#include "src/integrity/verify_tool_entries.h"

namespace zarvo::integrity {

namespace fs = std::filesystem;

namespace {

// A dangling link counts as absent, because stat looks at the link's target.
bool exists_following_links(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The id selects the inventory list and, in check_system_tool, the way system packages are found;
// the folder is the name looked up beside the program.
struct OtherTool {
  const char* id;
  const char* name;
  const char* folder;
};

constexpr OtherTool kOtherTools[] = {
    {"java", "PDF/A runtime", "java"},
    {"pdfa", "PDF/A validation tools", "veraPDF-1.30.3"},
    {"webview", "PDF display runtime", "webview2-fixed"},
};

ProgressReporter reporter_for(AppHandle& app, const std::string& name) {
  // The name is copied but the app is held by reference, so a reporter must not outlive the
  // AppHandle.
  return [&app, name](std::uint64_t done, std::uint64_t total) { emit_tool_progress(app, name, done, total); };
}

// A tool with no file to check at all is missing: nothing vouches for it.
ToolStatus nothing_to_check(const std::string& id, const std::string& name, const fs::path& folder,
                            const std::string& repair, const ProgressReporter& reporter) {
  // The verifier still builds the status, with an empty list. The state is then set here, since a
  // ToolStatus starts out as "ready" and an empty list has no entry that could be missing.
  ToolStatus status = verify_tool_entries(id, name, folder, {}, repair, reporter);
  status.state = "missing";
  return status;
}

// The installed packages that recorded a path inside `folder` (a path as dpkg names it).
std::vector<std::string> packages_inside(const ToolsContext& context, const fs::path& folder) {
  if (context.package_info_dir.empty() || folder.empty()) return {};
  std::string prefix = folder.lexically_normal().string();
  // dpkg records absolute paths, so a relative folder could never match.
  if (prefix.empty() || prefix.front() != '/') return {};
  // The closing slash keeps sibling folders out: "/opt/suite" becomes "/opt/suite/", which
  // "/opt/suite-extra/a" does not start with.
  if (prefix.back() != '/') prefix += '/';
  return packages_with_paths(context.package_info_dir,
                             [&prefix](const std::string& path) { return path.starts_with(prefix); });
}

// The installed packages that recorded one of `files` (paths as dpkg names them).
std::vector<std::string> packages_owning(const ToolsContext& context, const std::vector<fs::path>& files) {
  // Without files there is nothing to look for, so the scan of the package records is skipped.
  if (context.package_info_dir.empty() || files.empty()) return {};
  std::set<std::string> wanted;
  for (const fs::path& f : files) wanted.insert(f.string());
  // Paths are compared as exact text, so a file reached through another spelling or a link finds
  // no package.
  return packages_with_paths(context.package_info_dir,
                             [&wanted](const std::string& path) { return wanted.count(path) > 0; });
}

// The files of `packages` checked against dpkg's digests below the package root; none at all is
// a missing tool.
ToolStatus check_packages(const ToolsContext& context, const std::string& id, const std::string& name,
                          const std::vector<std::string>& packages, const std::string& repair,
                          const ProgressReporter& reporter) {
  // The files of all packages are joined into one list, so the tool gets a single status however
  // many packages it is split into.
  std::vector<PackageFile> files;
  for (const std::string& package : packages) {
    auto more = package_files(context.package_info_dir, package);
    files.insert(files.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  if (files.empty()) return nothing_to_check(id, name, context.package_root, repair, reporter);
  return verify_package_files(id, name, context.package_root, files, repair, reporter);
}

// A folder checked against its inventory list; an empty list vouches for nothing.
ToolStatus check_listed_folder(const std::string& id, const std::string& name, const fs::path& folder,
                               const std::vector<Entry>& entries, const std::string& repair,
                               const ProgressReporter& reporter) {
  if (entries.empty()) return nothing_to_check(id, name, folder, repair, reporter);
  return verify_tool_entries(id, name, folder, entries, repair, reporter);
}

}  // namespace

fs::path resolve_tool_folder(const ToolsContext& context, const std::string& name) {
  std::vector<fs::path> candidates;
  auto program = context.program_folder ? context.program_folder() : std::nullopt;
  // Without a program folder the bare name is used, which is looked up relative to the current
  // working directory.
  candidates.push_back(program ? *program / name : fs::path(name));
  if (context.resource_folder) {
    if (auto resources = context.resource_folder()) candidates.push_back(*resources / name);
  }
  for (const fs::path& candidate : candidates) {
    if (exists_following_links(candidate)) return candidate;
  }
  // The list is never empty, as the program candidate is always added. Returning a path that does
  // not exist still gives the later status a folder to show.
  return candidates.front();
}

void emit_tool_progress(AppHandle& app, const std::string& name, std::uint64_t done, std::uint64_t total) {
  // Anything thrown while building or sending the event stops here, so a lost progress event
  // cannot end a running check.
  try {
    app.emit_all(kProgressEvent, nlohmann::json{{"name", name}, {"done", done}, {"total", total}});
  } catch (...) {
    // A progress event that cannot be sent is dropped.
  }
}

ToolStatus check_office_tool(AppHandle& app, const ToolsContext& context) {
  // This must stay alive until the function returns, because office refers to a list inside it.
  const ToolInventory inventory = parse_tool_inventory(context.inventory_text);
  const std::vector<Entry>& office = tool_list(inventory, "office");
  const ProgressReporter reporter = reporter_for(app, kOfficeToolName);
  auto component = context.office_component_folder ? context.office_component_folder() : std::nullopt;
  // An installed component wins over a system suite, even when its files turn out to be damaged.
  if (component && exists_following_links(*component)) {
    return check_listed_folder("office", kOfficeToolName, *component, office, "office", reporter);
  }
  // Two parent levels are required because the suite's root is taken as the folder above the
  // launcher's own folder.
  if (auto launcher = context.locate_office ? context.locate_office() : std::nullopt;
      launcher && launcher->has_parent_path() && launcher->parent_path().has_parent_path()) {
    // For example, a launcher "/opt/suite/program/soffice" gives the root "/opt/suite".
    const fs::path root = launcher->parent_path().parent_path();
    // The system's suite is checked against what its packages installed.
    if (auto packages = packages_inside(context, root); !packages.empty()) {
      return check_packages(context, "office", kOfficeToolName, packages, "office", reporter);
    }
    // No package recorded a path below this root, so the suite is held to the inventory list
    // instead.
    return check_listed_folder("office", kOfficeToolName, root, office, "office", reporter);
  }
  // Reached when there is neither a component folder nor a usable launcher. If the folder does not
  // exist either, its listed files are still what gets checked.
  return check_listed_folder("office", kOfficeToolName, resolve_tool_folder(context, "libreoffice"), office,
                             "office", reporter);
}

ToolStatus check_tool_folder(AppHandle& app, const std::string& id, const std::string& name, const fs::path& folder,
                             const std::vector<Entry>& entries) {
  return check_listed_folder(id, name, folder, entries, "installer", reporter_for(app, name));
}

ToolStatus check_system_tool(AppHandle& app, const ToolsContext& context, const std::string& id,
                             const std::string& name, const fs::path& folder, const std::vector<Entry>& entries) {
  // A folder shipped beside the program is what the program uses; else the system's packages.
  if (!entries.empty()) return check_tool_folder(app, id, name, folder, entries);
  // Stays empty for an id without a branch below, such as "pdfa", which is then reported as
  // missing when its inventory list is empty.
  std::vector<std::string> packages;
  if (id == "java" && context.java_home) {
    if (auto home = context.java_home()) packages = packages_inside(context, *home);
  } else if (id == "webview" && context.webview_libraries) {
    packages = packages_owning(context, context.webview_libraries());
  }
  // The status names the folder beside the program here, whereas check_packages reports against
  // the package root.
  if (packages.empty()) return nothing_to_check(id, name, folder, "installer", reporter_for(app, name));
  return check_packages(context, id, name, packages, "installer", reporter_for(app, name));
}

std::vector<ToolStatus> inspect_tools(AppHandle& app, const ToolsContext& context) {
  // tool_list throws for an id the inventory lacks, so each tool needs a key even if its list is
  // empty.
  const ToolInventory inventory = parse_tool_inventory(context.inventory_text);
  std::vector<ToolStatus> statuses;
  statuses.push_back(check_office_tool(app, context));
  // Each tool is checked to the end before the next begins, and a damaged or missing one does not
  // stop the rest.
  for (const OtherTool& tool : kOtherTools) {
    statuses.push_back(check_system_tool(app, context, tool.id, tool.name, resolve_tool_folder(context, tool.folder),
                                         tool_list(inventory, tool.id)));
  }
  return statuses;
}

}  // namespace zarvo::integrity
