/*
 * Supplies program_config() with the engine's production configuration, unchanged.
 */
#include "patch/program_config.h"

namespace zarvo::patch {

PatcherConfig program_config() { return production_patcher_config(); }

}  // namespace zarvo::patch
