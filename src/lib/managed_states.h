// The five managed states the application registers at start-up, each behind its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/guarded.h"
#include "src/lib/print_state.h"

namespace zarvo {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// PDF paths waiting to be opened by the page.
struct PendingPaths {
  Guarded<std::vector<std::string>> paths;
};

// Conversion jobs by the page's job id, each with its shared cancel flag.
struct JobRegistry {
  Guarded<std::map<std::string, CancelFlag>> jobs;
};
struct OfficeJobs : JobRegistry {};
struct HtmlJobs : JobRegistry {};

// The one pending print document, handed from the document window to the print window.
struct PrintDocument {
  std::string id;    // random version-4 UUID, lower case
  std::string name;  // display name, also the spooler's document name
  std::optional<std::string> error;  // why the document window could not prepare the data
  // The PDF; empty while it is being prepared. Shared: readers take a reference and keep a valid
  // buffer while a new upload replaces it; no one changes a buffer in place.
  std::shared_ptr<const std::vector<std::uint8_t>> data = std::make_shared<const std::vector<std::uint8_t>>();
  std::uint32_t current_page = 1;
  bool low_resolution = false;  // print at no more than 150 dots per inch
};
struct PrintJob {
  Guarded<std::optional<PrintDocument>> document;
};

// Registered empty, in this order, before the application is built.
class ManagedStates {
 public:
  ManagedStates()
      : pending_paths(std::make_unique<PendingPaths>()),
        office_jobs(std::make_unique<OfficeJobs>()),
        html_jobs(std::make_unique<HtmlJobs>()),
        print_job(std::make_unique<PrintJob>()),
        print_state(std::make_unique<PrintState>()) {}

  std::unique_ptr<PendingPaths> pending_paths;
  std::unique_ptr<OfficeJobs> office_jobs;
  std::unique_ptr<HtmlJobs> html_jobs;
  std::unique_ptr<PrintJob> print_job;
  std::unique_ptr<PrintState> print_state;
};

}  // namespace zarvo
