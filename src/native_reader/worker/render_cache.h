// Encoded page images of all sessions, least recently used first, within a byte budget.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarvo::native_reader {

inline constexpr std::uint64_t kRenderCacheBudget = 25'165'824;  // 24 MiB of images; keys not counted

class RenderCache {
 public:
  explicit RenderCache(std::uint64_t budget = kRenderCacheBudget) : budget_(budget) {}

  // A copy of the image under this key, which becomes the most recently used; nullopt on a miss.
  std::optional<std::vector<std::uint8_t>> find(const std::string& key);

  // Stores a copy of the image as the most recently used, first dropping the least recently used
  // entries until it fits. An image longer than the budget is not stored.
  void store(const std::string& key, const std::vector<std::uint8_t>& image);

  // Drops every image whose key begins with this text (for a session's token: exactly that
  // session's images); the others keep their order.
  void remove_session(const std::string& token);

  std::uint64_t total_bytes() const { return total_; }
  std::size_t size() const { return entries_.size(); }
  bool contains(const std::string& key) const { return index_.count(key) > 0; }

 private:
  struct Entry {
    std::string key;
    std::vector<std::uint8_t> image;
  };
  void erase(std::list<Entry>::iterator it);

  std::uint64_t budget_;
  std::uint64_t total_ = 0;
  std::list<Entry> entries_;  // least recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace zarvo::native_reader
