#include "platform/hidden_view.h"

#include <mutex>

#include <nlohmann/json.hpp>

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

std::string resource_rules_json(const std::string& prefix) {
  // The filter is a regular expression: every character but letters and digits is escaped, so
  // the prefix matches only as written.
  std::string pattern = "^";
  for (unsigned char c : prefix) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
    if (!plain) pattern += '\\';
    pattern += static_cast<char>(c);
  }
  nlohmann::ordered_json block_all = {{"trigger", {{"url-filter", ".*"}}}, {"action", {{"type", "block"}}}};
  nlohmann::ordered_json allow_prefix = {
      {"trigger", {{"url-filter", pattern}, {"url-filter-is-case-sensitive", true}}},
      {"action", {{"type", "ignore-previous-rules"}}}};
  return nlohmann::ordered_json::array({block_all, allow_prefix}).dump(-1, ' ', false,
                                                                        nlohmann::json::error_handler_t::replace);
}

}  // namespace zarvo
