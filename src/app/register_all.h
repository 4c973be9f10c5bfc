#pragma once

#include "src/lib/command_table.h"

namespace zarvo {
// Installs every subsystem's command bodies into the table.
void register_all_commands(CommandTable& table);
}  // namespace zarvo
