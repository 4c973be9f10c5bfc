/*
 * Looks for the office suite, the validator's jar and a Java launcher, and answers their paths
 * only when all three are found. PdfaSearch::standard gathers the places to look from the
 * program's surroundings; the locate functions work from that value alone, so a caller can pass
 * other places. The search stops at the first part that is missing.
 */
#include "src/conversion/pdfa/pdfa_runtime.h"

#include <cstdlib>

#include "src/conversion/process/files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

PdfaSearch PdfaSearch::standard() {
  PdfaSearch search;
  search.office = OfficeSearch::standard();
  if (auto folder = program_folder()) search.bases.push_back(*folder);
  if (auto folder = resource_folder()) search.bases.push_back(*folder);
  search.java_home = env_value("JAVA_HOME");
  search.system_java = "/usr/lib/jvm/default-java/bin/java";
  search.path = env_value("PATH");
  return search;
}

std::optional<PdfaRuntime> locate_pdfa_runtime(const PdfaSearch& search) {
  std::optional<fs::path> soffice = locate_libreoffice(search.office);
  if (!soffice) return std::nullopt;

  std::optional<fs::path> jar;
  for (const fs::path& base : search.bases) {
    for (const char* relative : {"veraPDF/bin/cli.jar", "veraPDF-1.30.3/bin/cli-1.30.3.jar"}) {
      // The `!jar` test keeps the first match: both names are tried in one base before the next
      // base, and later hits change nothing.
      if (!jar && is_existing_file(base / relative)) jar = base / relative;
    }
  }
  if (!jar) return std::nullopt;

  std::optional<fs::path> java = locate_java(search);
  if (!java) return std::nullopt;
  return PdfaRuntime{*soffice, *java, *jar};
}

std::optional<fs::path> locate_java(const PdfaSearch& search) {
  std::vector<fs::path> javas;
  for (const fs::path& base : search.bases) javas.push_back(base / "java/bin/java");
  if (search.java_home && fs::path(*search.java_home).is_absolute())
    javas.push_back(fs::path(*search.java_home) / "bin/java");
  if (!search.system_java.empty()) javas.push_back(search.system_java);
  if (search.path) {
    std::string_view rest(*search.path);
    // Splits at the colons. "/opt/bin::tools" gives "/opt/bin", "" and "tools", and only the first
    // adds a candidate, "/opt/bin/java". Without a colon left, substr takes the whole rest and the
    // loop ends after it.
    for (;;) {
      auto colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (!entry.empty() && entry.front() == '/') javas.push_back(fs::path(std::string(entry)) / "java");
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const fs::path& java : javas) {
    if (is_existing_file(java)) return java;
  }
  return std::nullopt;
}

// Runs the full search on each call, so a program installed or removed meanwhile shows in the next
// answer.
bool pdfa_available() { return locate_pdfa_runtime().has_value(); }

}  // namespace zarvo
