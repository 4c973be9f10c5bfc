// Every PDF of the shared corpus opened and page 1 rendered by each renderer, in a child process
// per renderer: no crash, no hang, every file either rendered or refused with a code. The limits
// are shortened: a file that stalls a renderer ends the render helper after 7.5 s and answers
// NATIVE_READER_UNAVAILABLE, and the files after it are still served.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "tests/native_reader/support.h"

namespace zarvo::native_reader {
namespace {

namespace fs = std::filesystem;

// <repo>/../shared/corpus/pdfjs, or the folder named by ZARVO_SHARED_DIR.
fs::path corpus_dir() {
  const char* shared = std::getenv("ZARVO_SHARED_DIR");
  fs::path base = shared && *shared ? fs::path(shared) : fs::path(ZARVO_TEST_REPO_ROOT) / ".." / "shared";
  return base / "corpus" / "pdfjs";
}

// One sweep child per renderer, both running at once; each is killed after `limit_seconds`.
class Sweep {
 public:
  Sweep(const std::string& renderer, const fs::path& folder, int limit_seconds) {
    const std::string command = "timeout -s KILL " + std::to_string(limit_seconds) + " '" +
                                ZARVO_TEST_CORPUS_SWEEP + "' " + renderer + " '" + folder.string() + "' '" +
                                ZARVO_TEST_RENDER_HELPER + "' '" + ZARVO_TEST_PDFIUM_LIBRARY + "' 10";
    pipe_ = popen(command.c_str(), "r");
  }
  // The child's output and its wait status.
  std::pair<std::string, int> finish() {
    std::string output;
    if (!pipe_) return {output, -1};
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe_)) output += buffer;
    int status = pclose(pipe_);
    pipe_ = nullptr;
    return {output, status};
  }
  ~Sweep() {
    if (pipe_) pclose(pipe_);
  }

 private:
  FILE* pipe_ = nullptr;
};

TEST(ReaderCorpus, EveryFileOpensAndRendersOrIsRefusedWithACode) {
  const fs::path folder = corpus_dir();
  if (!fs::is_directory(folder)) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "the shared corpus is missing: " << folder;
    GTEST_SKIP() << "the shared corpus is missing: " << folder;
  }
  std::size_t pdfs = 0;
  for (const auto& entry : fs::directory_iterator(folder)) pdfs += entry.path().extension() == ".pdf";
  ASSERT_GT(pdfs, 0u);

  const std::regex refusal(R"(refused ((NATIVE_READER|PDFIUM)_[A-Z_]+(: .*)?|BAD_IMAGE) .+)");
  const char* renderers[] = {"pdfium", "fallback"};
  std::vector<std::unique_ptr<Sweep>> sweeps;
  for (const char* renderer : renderers) sweeps.push_back(std::make_unique<Sweep>(renderer, folder, 600));
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    const char* renderer = renderers[i];
    SCOPED_TRACE(renderer);
    auto [output, status] = sweeps[i]->finish();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the sweep crashed or hung (status " << status << ")\n" << output;
    std::istringstream lines(output);
    std::string line;
    std::map<std::string, int> codes;
    int rendered = 0, refused = 0;
    bool counted = false;
    while (std::getline(lines, line)) {
      if (line.rfind("rendered ", 0) == 0) {
        ++rendered;
      } else if (line.rfind("refused ", 0) == 0) {
        EXPECT_TRUE(std::regex_match(line, refusal)) << line;
        ++refused;
        ++codes[line.substr(8, line.find(' ', 8) - 8)];
      } else if (line.rfind("COUNTS ", 0) == 0) {
        counted = true;
        EXPECT_EQ(line, "COUNTS files=" + std::to_string(pdfs) + " rendered=" + std::to_string(rendered) +
                            " refused=" + std::to_string(refused));
      }
    }
    ASSERT_TRUE(counted) << output;
    std::printf("[ corpus   ] %s: %zu files, %d rendered, %d refused", renderer, pdfs, rendered, refused);
    for (const auto& [code, n] : codes) std::printf(", %s %d", code.c_str(), n);
    std::printf("\n");
    EXPECT_EQ(codes.count("NATIVE_READER_TIMEOUT"), 0u) << "the worker stopped answering";
    EXPECT_EQ(codes.count("BAD_IMAGE"), 0u);
    EXPECT_GE(rendered * 2, static_cast<int>(pdfs)) << "most real-world files must render";
  }
}

}  // namespace
}  // namespace zarvo::native_reader
