#include "mail/export_start_folder.h"

namespace zarvo::mail {

// Seam for the output-folder helper of the core (the saved custom output folder, else Downloads):
// until it is available, no start folder is given and the dialog keeps its own. Replace this body
// with a call to that helper; nothing else in the export needs to change.
std::optional<std::filesystem::path> export_start_folder() { return std::nullopt; }

}  // namespace zarvo::mail
