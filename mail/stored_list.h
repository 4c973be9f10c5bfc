// The stored mail lists (sent history, recent recipients, contacts) as their files hold them: the
// whole text and where each element's own text lies in it. A writer puts back every element it
// does not change exactly as it was stored, so that an element the program cannot read, or reads
// only in part, outlives every later write.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/strict_json.h"

namespace zarvo::mail {

struct StoredList {
  std::string text;
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::vector<Span> elements;  // in file order

  std::string_view element(std::size_t i) const {
    return std::string_view(text).substr(elements[i].begin, elements[i].end - elements[i].begin);
  }
};

// Reads a list file; nullopt when it does not exist. Each element is handed to `entry`, with its
// index, as soon as it is read. Throws MailError with the system's text when the file cannot be
// read, or with the reader's sentence when it is not a JSON array as a whole.
std::optional<StoredList> read_stored_list(const std::filesystem::path& path,
                                           const std::function<void(std::size_t index, ListEntry&&)>& entry);

// The compact form of a list of element texts: "[" the elements joined by "," "]".
std::string compact_list_text(const std::vector<std::string_view>& elements);

// The pretty form, two-space indentation: each element begins on a line of its own, indented by
// two spaces, its later lines as they are (an element written by indented_element_text fits);
// commas at line ends, no final line break; [] when empty.
std::string indented_list_text(const std::vector<std::string_view>& elements);

// One element of an indented list: the value written with two-space indentation, its lines after
// the first indented by two spaces more. Text that is not valid UTF-8 is written with U+FFFD.
std::string indented_element_text(const nlohmann::ordered_json& value);

}  // namespace zarvo::mail
