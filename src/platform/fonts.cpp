/*
 * Builds the list of font family names from fontconfig, with one name for each font face and the
 * repeats then removed. Each face's pattern yields an English or first name, which is made valid
 * UTF-8, dropped if blank, and finally sorted with the rest. The fontconfig objects are held by
 * unique_ptr, so the early throws release them too.
 */
#include "src/platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace zarvo::platform {

namespace {

bool is_english(const char* lang) {
  return lang && (g_ascii_strcasecmp(lang, "en") == 0 || g_ascii_strcasecmp(lang, "en-us") == 0);
}

// True when the name holds anything besides Unicode white space.
bool has_visible(const std::string& name) {
  for (const char* p = name.c_str(); *p; p = g_utf8_next_char(p))
    if (!u_isUWhiteSpace(static_cast<UChar32>(g_utf8_get_char(p)))) return true;
  return false;
}

// Replaces invalid bytes, so the result is valid UTF-8. has_visible needs that, since it steps
// through the text by whole characters.
std::string valid_text(const char* s) {
  gchar* v = g_utf8_make_valid(s, -1);
  std::string out = v;
  g_free(v);
  return out;
}

struct ConfigFree {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FontSetFree {
  void operator()(FcFontSet* f) const { FcFontSetDestroy(f); }
};

}  // namespace

std::vector<std::string> list_font_families() {
  // Loads a separate configuration instead of using fontconfig's current one, so this function
  // owns it and must destroy it.
  std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfigAndFonts());
  if (!config) throw std::runtime_error("Font configuration unavailable");
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  // The file and face index keep every face apart: fontconfig would otherwise merge families whose
  // names differ only in letter case, which are two names here.
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, nullptr));
  if (!pattern || !objects) throw std::runtime_error("Font configuration unavailable");
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(config.get(), pattern.get(), objects.get()));
  if (!fonts) throw std::runtime_error("Font list unavailable");

  std::vector<std::string> names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcChar8* chosen = nullptr;
    FcChar8* first = nullptr;
    // Family names and their languages are parallel lists matched by index. With names "A" (ja)
    // and "B" (en), n = 0 only sets first, and n = 1 chooses "B".
    for (int n = 0;; ++n) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(font, FC_FAMILY, n, &family) != FcResultMatch) break;
      if (n == 0) first = family;
      FcChar8* lang = nullptr;
      if (FcPatternGetString(font, FC_FAMILYLANG, n, &lang) == FcResultMatch &&
          is_english(reinterpret_cast<const char*>(lang))) {
        chosen = family;
        break;
      }
    }
    if (!chosen) chosen = first;
    if (!chosen) continue;
    // The chosen pointer belongs to the font set, so the text is copied here while the set is
    // alive.
    std::string name = valid_text(reinterpret_cast<const char*>(chosen));
    if (has_visible(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());  // std::string compares as unsigned bytes
  // unique removes only neighbouring duplicates and so relies on the sort above.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace zarvo::platform
