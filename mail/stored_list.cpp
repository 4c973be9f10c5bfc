/*
 * Reads a stored JSON list while noting where each element's text lies, and joins element texts
 * back into a compact or indented list. Elements travel as raw text, so a writer can return them
 * unchanged.
 */
#include "mail/stored_list.h"

#include "mail/data_files.h"
#include "mail/mail_error.h"

namespace zarvo::mail {

std::optional<StoredList> read_stored_list(const std::filesystem::path& path,
                                           const std::function<void(std::size_t index, ListEntry&&)>& entry) {
  std::optional<std::string> text = read_optional_file(path);
  if (!text) return std::nullopt;
  StoredList list;
  list.text = std::move(*text);
  try {
    for_each_json_entry(list.text, [&](ListEntry&& e) {
      // The span is noted before the entry is moved away, which also makes the last index the one
      // this element has.
      list.elements.push_back({e.begin, e.end});
      if (entry) entry(list.elements.size() - 1, std::move(e));
    });
  } catch (const RecordError& e) {
    throw MailError(e.what());
  }
  return list;
}

namespace {

// The elements between `open` and `close`, `between` each two of them.
std::string joined(const std::vector<std::string_view>& elements, std::string_view open, std::string_view between,
                   std::string_view close) {
  std::size_t size = open.size() + close.size();
  // Counts one separator more than is written, so the reserved size suffices.
  for (std::string_view e : elements) size += e.size() + between.size();
  std::string out;
  out.reserve(size);
  out += open;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i) out += between;
    out += elements[i];
  }
  out += close;
  return out;
}

}  // namespace

std::string compact_list_text(const std::vector<std::string_view>& elements) {
  return joined(elements, "[", ",", "]");
}

std::string indented_list_text(const std::vector<std::string_view>& elements) {
  // Without this case an empty list would come out as brackets around a blank indented line.
  return elements.empty() ? "[]" : joined(elements, "[\n  ", ",\n  ", "\n]");
}

std::string indented_element_text(const nlohmann::ordered_json& value) {
  // {"a":1} is dumped with its member indented by two spaces and its closing brace by none; the
  // loop makes that four and two, as fits an element inside a list.
  const std::string text = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + 32);
  for (char c : text) {
    out += c;
    // Line breaks inside texts are written escaped: every one here is between members.
    if (c == '\n') out += "  ";
  }
  return out;
}

}  // namespace zarvo::mail
