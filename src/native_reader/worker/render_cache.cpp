/*
 * Keeps rendered images within a byte budget, dropping the least recently used first. The list
 * runs from oldest to newest, the index finds an entry by key, and total_ counts the image bytes;
 * all three must change together.
 */
#include "src/native_reader/worker/render_cache.h"

namespace zarvo::native_reader {

std::optional<std::vector<std::uint8_t>> RenderCache::find(const std::string& key) {
  auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  // Moves the entry to the newest end without copying it; the iterator in the index stays valid.
  entries_.splice(entries_.end(), entries_, found->second);
  return found->second->image;
}

void RenderCache::store(const std::string& key, const std::vector<std::uint8_t>& image) {
  // Without this check, an oversized image would empty the whole cache.
  if (image.size() > budget_) return;
  if (auto existing = index_.find(key); existing != index_.end()) erase(existing->second);
  while (total_ + image.size() > budget_ && !entries_.empty()) erase(entries_.begin());
  entries_.push_back(Entry{key, image});
  index_[key] = std::prev(entries_.end());
  total_ += image.size();
}

void RenderCache::remove_session(const std::string& token) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (it->key.compare(0, token.size(), token) == 0) erase(it);
    it = next;
  }
}

void RenderCache::erase(std::list<Entry>::iterator it) {
  total_ -= it->image.size();
  index_.erase(it->key);
  entries_.erase(it);
}

}  // namespace zarvo::native_reader
