// Tooltips of page elements follow the page: when the element whose title is shown goes away, is
// hidden or is covered while the pointer rests, the web view looks again at what lies under the
// pointer and shows that element's title, or none.
#pragma once

#include <webkit2/webkit2.h>

namespace zarvo::platform {

/**
 * Installs the watch for a web view: the script in `content` and its message channel, whose
 * messages make the view look again at the element under the pointer.
 */
void install_tooltip_refresh(WebKitWebView* view, WebKitUserContentManager* content);

/** Makes the view look again at what lies under the pointer, as a pointer motion in place would. */
void refresh_tooltip(WebKitWebView* view);

}  // namespace zarvo::platform
