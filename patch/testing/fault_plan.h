// Test builds only: the fault hooks that crash, fail or pause the patcher at a named point, inject
// an errno into the n-th file-system call of a kind, and write a trace of what was reached.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch::testing {

// The exit code of a simulated crash (the process ends with _exit, nothing unwinds).
inline constexpr int kCrashExitCode = 86;

const char* io_op_name(IoOp op);
std::optional<IoOp> io_op_from_name(const std::string& name);

class FaultPlan : public FaultHooks {
 public:
  struct PointAction {
    enum class Kind { Crash, Fail, Pause } kind = Kind::Crash;
    std::string point;
    int hit = 1;           // the n-th time the point is reached
    std::string reached;   // Pause: file created when the point is reached
    std::string release;   // Pause: file whose appearance lets the run go on
  };
  struct IoFault {
    IoOp op = IoOp::Write;
    int nth = 1;              // the n-th call of that kind
    int error = 5;            // errno
    bool persistent = false;  // also every later call of that kind
    std::string after;        // counting starts once this point has been reached (empty: at once)
  };

  // {"trace": path, "points": [{"action": "crash"|"fail"|"pause", "point", "hit", "reached", "release"}],
  //  "io": {"op", "nth", "errno", "persistent"}}
  static FaultPlan from_json(const nlohmann::json& plan);

  bool at_point(const char* name) override;
  int io_error(IoOp op) override;
  void io_done(const std::string& call) override {
    std::lock_guard<std::mutex> hold(*mutex_);
    trace("did\t" + call);
  }
  void finished(const std::string& error_code) override;
  bool skip_flush() override { return !flushes; }

  std::vector<PointAction> points;
  std::optional<IoFault> io;
  std::string trace_path;
  bool flushes = true;  // "flushes": false leaves the flushes out (crash and fault matrices)

 private:
  void trace(const std::string& line) const;
  // The engine calls the hooks from worker threads too (files deleted several at a time).
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::map<std::string, int> point_hits_;
  std::map<IoOp, int> io_counts_;
  int armed_count_ = 0;
};

}  // namespace zarvo::patch::testing
