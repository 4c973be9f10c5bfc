/*
 * Keeps the installed hidden-view implementation behind a mutex; the getter returns shared
 * ownership, so a replaced one lives while a caller holds it.
 */
#include "src/platform/hidden_view.h"

#include <mutex>

namespace zarvo {

namespace {
std::mutex g_views_mu;
std::shared_ptr<HiddenViews> g_views;
}  // namespace

std::shared_ptr<HiddenViews> hidden_views() {
  std::lock_guard<std::mutex> lk(g_views_mu);
  return g_views;
}

void set_hidden_views(std::shared_ptr<HiddenViews> implementation) {
  std::lock_guard<std::mutex> lk(g_views_mu);
  g_views = std::move(implementation);
}

}  // namespace zarvo
