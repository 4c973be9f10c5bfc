// Files dragged onto a window's web view from other programs. The drag is taken from WebKit, which
// would fetch the dragged data at the first motion and hand it to the page as a drop, and reported
// to the page as the drag goes: "enter" when it first moves over the view, "over" on every further
// motion, "leave" when it leaves without a drop, and "drop" with the dropped paths. The list of
// dragged files is asked of the drag source only when the files are dropped. Drags that started in
// the view itself (the page's own drag and drop) and drags without a file list stay WebKit's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace zarvo::platform {

// Receives each drag event as the page reads it: {type, position: {x, y}} and, for "drop",
// {paths}; "leave" carries no position.
using FileDragSink = std::function<void(const nlohmann::json& event)>;

// Takes file drags on the view for the life of the view. With an empty sink the view refuses
// file drops (and WebKit still never sees them).
void attach_file_drops(GtkWidget* view, FileDragSink sink);

// The local paths of a text/uri-list's entries, in order, as UTF-8 text (invalid sequences
// replaced); entries that are not file URIs, or name no local path, are left out.
std::vector<std::string> paths_of_uris(const char* const* uris);

}  // namespace zarvo::platform
