/*
 * Turns a JSON plan into faults injected at named points and file-system calls. from_json fills
 * the plan; at_point and io_error then count each arrival under one shared mutex, append it to the
 * trace and decide whether a fault is due. The two meet in point_hits_: an I/O fault with an
 * "after" point stays unarmed until at_point has counted that point.
 */
#include "patch/testing/fault_plan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace zarvo::patch::testing {

namespace {

constexpr std::pair<IoOp, const char*> kOpNames[] = {
    {IoOp::Open, "open"},     {IoOp::Create, "create"}, {IoOp::Read, "read"},     {IoOp::Write, "write"},
    {IoOp::Fsync, "fsync"},   {IoOp::Rename, "rename"}, {IoOp::Link, "link"},     {IoOp::Unlink, "unlink"},
    {IoOp::Mkdir, "mkdir"},   {IoOp::Stat, "stat"},     {IoOp::Chown, "chown"},   {IoOp::List, "list"},
};

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

const char* io_op_name(IoOp op) {
  for (const auto& [value, name] : kOpNames) {
    if (value == op) return name;
  }
  return "?";
}

std::optional<IoOp> io_op_from_name(const std::string& name) {
  for (const auto& [value, text] : kOpNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

// A point entry without "point", an "io" object without "op", or an operation name outside
// kOpNames throws. Other absent keys take defaults, and an unrecognised action text becomes a
// crash.
FaultPlan FaultPlan::from_json(const nlohmann::json& plan) {
  FaultPlan out;
  out.trace_path = plan.value("trace", "");
  out.flushes = plan.value("flushes", true);
  for (const auto& p : plan.value("points", nlohmann::json::array())) {
    PointAction action;
    const std::string kind = p.value("action", "crash");
    action.kind = kind == "fail" ? PointAction::Kind::Fail : kind == "pause" ? PointAction::Kind::Pause : PointAction::Kind::Crash;
    action.point = p.at("point").get<std::string>();
    action.hit = p.value("hit", 1);
    action.reached = p.value("reached", "");
    action.release = p.value("release", "");
    out.points.push_back(action);
  }
  if (plan.contains("io")) {
    const auto& j = plan.at("io");
    IoFault fault;
    fault.op = io_op_from_name(j.at("op").get<std::string>()).value();
    fault.nth = j.value("nth", 1);
    fault.error = j.value("errno", EIO);
    fault.persistent = j.value("persistent", false);
    fault.after = j.value("after", "");
    out.io = fault;
  }
  return out;
}

// Opens the file in append mode for each line and writes the line with one call, so no trace text
// sits in a buffer when a simulated crash ends the process. A trace that cannot be opened is
// skipped.
void FaultPlan::trace(const std::string& line) const {
  if (trace_path.empty()) return;
  const int fd = ::open(trace_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

bool FaultPlan::at_point(const char* name) {
  std::lock_guard<std::mutex> hold(*mutex_);
  // Counted before the actions are compared, so hit 1 matches the first arrival.
  const int hit = ++point_hits_[name];
  trace(std::string("point ") + name);
  for (const auto& action : points) {
    if (action.point != name || action.hit != hit) continue;
    switch (action.kind) {
      case PointAction::Kind::Crash:
        trace("crash");
        ::_exit(kCrashExitCode);
      case PointAction::Kind::Fail:
        trace("fail");
        return true;
      case PointAction::Kind::Pause: {
        const int fd = ::open(action.reached.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
        // Waits at most 6000 times 10 ms, about a minute, for the release file and then goes on
        // anyway. The mutex stays held meanwhile, so hooks that lock it on other threads wait too.
        for (int i = 0; i < 6000 && !exists(action.release); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        break;
      }
    }
  }
  return false;
}

int FaultPlan::io_error(IoOp op) {
  std::lock_guard<std::mutex> hold(*mutex_);
  ++io_counts_[op];
  trace(std::string("io ") + io_op_name(op));
  if (!io || io->op != op) return 0;
  if (!io->after.empty() && point_hits_.count(io->after) == 0) return 0;
  // Counts only armed calls of the chosen kind. With nth 2 and an "after" point, calls made before
  // that point are ignored and the second one after it fails; persistent makes the third and later
  // ones fail as well.
  const int count = ++armed_count_;
  if (count == io->nth || (io->persistent && count > io->nth)) {
    trace("io-fault");
    return io->error;
  }
  return 0;
}

void FaultPlan::finished(const std::string& error_code) {
  std::lock_guard<std::mutex> hold(*mutex_);
  trace("result " + (error_code.empty() ? std::string("OK") : error_code));
}

}  // namespace zarvo::patch::testing
