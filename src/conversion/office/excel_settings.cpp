/*
 * Turns the optional page settings argument into a plain struct, checks its words and writes it
 * back out as JSON for the spreadsheet worker. Reading checks only shape and string type, so a
 * struct can hold unknown words until excel_settings_valid has accepted it. The reader's field
 * order, the struct's member order and the array form's order must all agree.
 */
#include "src/conversion/office/excel_settings.h"

#include "src/lib/quoted_value.h"

namespace zarvo {

namespace {

const char* kFields[] = {"pageSize", "orientation", "scale"};

std::string field_text(const std::string& key, const Json& v) {
  // Errors carry the key of the whole argument, not the name of the field inside it.
  if (!v.is_string()) throw ArgError(key, "invalid type: " + describe_json(v) + ", expected a string");
  return v.get<std::string>();
}

}  // namespace

std::optional<ExcelSettings> read_excel_settings(Args& args, const std::string& key) {
  const Json* v = args.opt_value(key);
  if (!v) return std::nullopt;
  std::string values[3];
  if (v->is_object()) {
    for (int i = 0; i < 3; ++i) {
      // Fields are looked up in kFields order, so with several missing the first in that order is
      // reported: an empty object names pageSize.
      auto it = v->find(kFields[i]);
      if (it == v->end()) throw ArgError(key, std::string("missing field `") + kFields[i] + "`");
      values[i] = field_text(key, *it);
    }
  } else if (v->is_array()) {
    // The length is settled before any element is read, which keeps the indexing below in range.
    if (v->size() != 3)
      throw ArgError(key, "invalid length " + std::to_string(v->size()) +
                              ", expected struct ExcelSettings with 3 elements");
    for (int i = 0; i < 3; ++i) values[i] = field_text(key, (*v)[static_cast<std::size_t>(i)]);
  } else {
    throw ArgError(key, "invalid type: " + describe_json(*v) + ", expected struct ExcelSettings");
  }
  return ExcelSettings{values[0], values[1], values[2]};
}

bool excel_settings_valid(const ExcelSettings& s) {
  auto in = [](const std::string& word, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
      if (word == a) return true;
    return false;
  };
  return in(s.page_size, {"A4", "source", "Letter"}) && in(s.orientation, {"landscape", "portrait", "source"}) &&
         in(s.scale, {"width", "sheet", "source"});
}

// Only meaningful for settings that passed the validity check, since an unknown word also differs
// from "source" and would ask for the layout run.
bool needs_spreadsheet_layout(const ExcelSettings& s) {
  return !(s.page_size == "source" && s.orientation == "source" && s.scale == "source");
}

std::string excel_settings_json(const ExcelSettings& s) {
  // These key names are the ones the worker script looks up in its parsed settings, so both sides
  // must change together.
  OrderedJson j;
  j["pageSize"] = s.page_size;
  j["orientation"] = s.orientation;
  j["scale"] = s.scale;
  return j.dump();
}

}  // namespace zarvo
