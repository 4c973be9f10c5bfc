// Where the contacts' save dialog starts.
#pragma once

#include <filesystem>
#include <optional>

namespace zarvo::mail {

// The effective output folder when it is an existing folder, else none (the dialog then keeps its
// own start folder).
std::optional<std::filesystem::path> export_start_folder();

}  // namespace zarvo::mail
