#include "src/components/msi_extract.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "src/components/component_codes.h"
#include "src/conversion/process/child_process.h"
#include "src/update_protocol/unique_fd.h"

namespace zarvo::components {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The printed member list is small; a larger output is refused rather than held in memory.
constexpr std::size_t kMaxListing = 64u << 20;

update::Error failed() { return update::Error{codes::kInstallFailed}; }

// Runs the extractor with `args` until it ends or the deadline passes; its standard output is kept
// in memory. nullopt when it cannot be started or polled, ends with another code than 0, or is
// killed at the deadline.
std::optional<std::string> run_extractor(const ExtractSettings& settings, const std::vector<std::string>& args,
                                         Clock::time_point deadline) {
  update::UniqueFd out(::memfd_create("zarvo-msi-listing", MFD_CLOEXEC));
  if (!out.valid()) return std::nullopt;
  ChildCommand command;
  command.program = settings.extractor;
  command.args = args;
  command.stdout_fd = out.get();
  std::optional<ChildProcess> child;
  try {
    child.emplace(ChildProcess::start(command));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  while (true) {
    std::optional<ExitStatus> status;
    try {
      status = child->try_wait();
    } catch (const std::system_error&) {
      kill_process_tree(*child);
      return std::nullopt;
    }
    if (status) {
      if (!status->success()) return std::nullopt;
      break;
    }
    if (Clock::now() > deadline) {
      kill_process_tree(*child);
      return std::nullopt;
    }
    std::this_thread::sleep_for(settings.poll);
  }
  struct stat st {};
  if (::fstat(out.get(), &st) != 0 || static_cast<std::size_t>(st.st_size) > kMaxListing) return std::nullopt;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t n = ::pread(out.get(), text.data() + have, text.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    have += static_cast<std::size_t>(n);
  }
  return text;
}

// The printed member paths, one a line; nullopt when one of them would leave the target.
std::optional<std::set<std::string>> member_paths(const std::string& listing) {
  std::set<std::string> out;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (!member_path_stays_inside(line)) return std::nullopt;
    out.insert(std::move(line));
  }
  return out;
}

// True when everything below `folder` is a folder or a regular file (links are not followed).
bool only_plain_entries(const fs::path& folder) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) return false;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return false;
    if (!fs::is_directory(status) && !fs::is_regular_file(status)) return false;
  }
  return !ec;
}

}  // namespace

bool member_path_stays_inside(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (unsigned char c : part) {
      if (c < 0x20 || c == 0x7F || c == '\\') return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

update::Status extract_msi(const fs::path& package, const fs::path& target, const ExtractSettings& settings) {
  const Clock::time_point deadline = Clock::now() + settings.time_limit;
  // First the list of members, checked before anything is written.
  auto listing = run_extractor(settings, {"--list", package.string()}, deadline);
  if (!listing) return failed();
  auto listed = member_paths(*listing);
  if (!listed) return failed();
  // Then the extraction itself; what it reports writing must be what was listed.
  auto written = run_extractor(settings, {"-C", target.string(), package.string()}, deadline);
  if (!written) return failed();
  auto extracted = member_paths(*written);
  if (!extracted) return failed();
  for (const std::string& member : *extracted) {
    if (!listed->count(member)) return failed();
  }
  if (!only_plain_entries(target)) return failed();
  return {};
}

fs::path extracted_tree_root(const fs::path& target) {
  auto single_folder = [](const fs::path& folder) -> std::optional<fs::path> {
    std::error_code ec;
    std::optional<fs::path> only;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (only) return std::nullopt;
      only = entry.path();
    }
    if (ec || !only || !fs::is_directory(fs::symlink_status(*only, ec)) || ec) return std::nullopt;
    return only;
  };
  auto top = single_folder(target);
  if (!top || top->filename() != "Program Files") return target;
  auto product = single_folder(*top);
  return product ? *product : target;
}

}  // namespace zarvo::components
