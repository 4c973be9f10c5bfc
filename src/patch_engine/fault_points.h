// Named fault points of the transaction engine. Test builds (ZARVO_PATCH_FAULTS) report each
// point to the configuration's fault hooks, which may end the process there or make the step
// fail; in the shipped program the macros expand to nothing, so no point name is compiled in.
#pragma once

#include "src/patch_engine/patcher_config.h"

#ifdef ZARVO_PATCH_FAULTS
namespace zarvo::patch {
inline bool fault_point_hit(const PatcherConfig& config, const char* name) {
  return config.faults && config.faults->at_point(name);
}
}  // namespace zarvo::patch
#define ZARVO_CRASH_POINT(config, name) ((void)::zarvo::patch::fault_point_hit((config), name))
#define ZARVO_FAIL_POINT(config, name) (::zarvo::patch::fault_point_hit((config), name))
#else
#define ZARVO_CRASH_POINT(config, name) ((void)0)
#define ZARVO_FAIL_POINT(config, name) (false)
#endif
