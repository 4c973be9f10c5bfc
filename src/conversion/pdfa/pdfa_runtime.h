// Finding the three programs a PDF/A conversion needs: the office suite, the PDF/A validator's
// jar and a Java launcher.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/conversion/office/office_locator.h"

namespace zarvo {

struct PdfaRuntime {
  std::filesystem::path soffice_path;
  std::filesystem::path java_path;
  std::filesystem::path jar_path;
};

struct PdfaSearch {
  OfficeSearch office;
  std::vector<std::filesystem::path> bases;  // folders that may hold the validator and a Java runtime
  std::optional<std::string> java_home;      // $JAVA_HOME
  std::filesystem::path system_java;         // the system's default Java launcher
  std::optional<std::string> path;           // $PATH

  // The program's folder and the resource folder; $JAVA_HOME; Debian's default Java "/usr/lib/jvm/default-java/bin/java";
  // $PATH.
  static PdfaSearch standard();
};

// Jar: "veraPDF/bin/cli.jar", then "veraPDF-1.30.3/bin/cli-1.30.3.jar", in each base in turn.
// Java: "java/bin/java" in each base, "bin/java" in an absolute $JAVA_HOME, the system's default
// Java, then "java" in each absolute $PATH entry (empty and relative entries are skipped, so no
// program is ever taken from the current folder). Nothing is cached.
std::optional<PdfaRuntime> locate_pdfa_runtime(const PdfaSearch& search = PdfaSearch::standard());

// The Java launcher alone, in the order above.
std::optional<std::filesystem::path> locate_java(const PdfaSearch& search = PdfaSearch::standard());

bool pdfa_available();

}  // namespace zarvo
