// Hidden views on WebKitGTK: a web view in a GtkOffscreenWindow (never on screen) with a web
// context of its own, so it never gets the page's command bridge or scheme.
#pragma once

#include <memory>

#include "src/platform/hidden_view.h"

namespace zarvo::platform {

std::shared_ptr<HiddenViews> make_webkit_hidden_views();

}  // namespace zarvo::platform
