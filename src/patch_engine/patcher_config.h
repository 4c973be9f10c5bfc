// Everything zarvo-patch takes from outside its own code: the protocol configuration (verification
// key, update configuration, clock, registry and program-files roots), the compiled digest of the
// old rendering library, and, in test builds only, the fault hooks. The shipped program passes
// production_patcher_config() and reads no override from anywhere.
#pragma once

#include <memory>
#include <string>

#include "src/update_protocol/protocol_config.h"

namespace zarvo::patch {

// Kinds of file-system calls, for fault injection in test builds.
enum class IoOp { Open, Create, Read, Write, Fsync, Rename, Link, Unlink, Mkdir, Stat, Chown, List };

// Test builds call these hooks at named points and before each file-system call. The shipped
// program is compiled without any call to them. The files of a folder being removed are deleted
// on a few threads at once, so the hooks must allow calls from several threads.
class FaultHooks {
 public:
  virtual ~FaultHooks() = default;
  // Called at a named point; may end the process there. True when the step must fail here.
  virtual bool at_point(const char* name) = 0;
  // The errno the next call of this kind must fail with, or 0.
  virtual int io_error(IoOp op) = 0;
  // After a call that changed the file system or flushed something succeeded: the call, with the
  // objects it touched named by device and inode ("create <folder> <name> <file>", "fsync <object>",
  // "syncfs <device>",
  // "rename <folder> <name> <folder> <name>", "link ...", "unlink <folder> <name> <entry>", "mkdir
  // <folder> <name> <entry>"), fields separated by tabs. Tests check the durability order on it.
  virtual void io_done(const std::string& call) { (void)call; }
  // True when flushes may be left out: crash tests end the process, never the machine, so the
  // page cache survives and flushing only costs time.
  virtual bool skip_flush() { return false; }
  // The run's error code (empty on success), just before the process ends.
  virtual void finished(const std::string& error_code) { (void)error_code; }
};

struct PatcherConfig {
  update::ProtocolConfig protocol;
  // SHA-256 of "pdfium/bin/pdfium.dll" as version 1.0.3 installed it (lower-case hexadecimal).
  std::string old_pdfium_sha256;
  std::shared_ptr<FaultHooks> faults;  // null in the shipped program
};

PatcherConfig production_patcher_config();

}  // namespace zarvo::patch
