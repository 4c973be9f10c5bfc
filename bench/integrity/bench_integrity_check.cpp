// Benchmark of the tool-file check, run by hand: a generated tool folder of 5,000 files and 1 GiB
// in all, checked against its inventory on four threads, against `sha256sum` of the same files run
// four at a time (`xargs -P4`), both with the files in the page cache. Prints the times and
// "RATIO check_vs_sha256sum <check time / sha256sum time>" (lower is better; the target is 1.1).
// Usage: bench_integrity_check DATA_FOLDER [FILES] [TOTAL_BYTES]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "src/integrity/inventory_builder.h"
#include "src/integrity/verify_tool_entries.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// File sizes with a wide spread (a few KiB to a few MiB, as in a tool folder) adding up to `total`.
std::vector<std::uint64_t> file_sizes(std::size_t count, std::uint64_t total) {
  std::mt19937_64 random(20261029);
  std::lognormal_distribution<double> spread(0.0, 1.2);
  std::vector<double> weights(count);
  double sum = 0;
  for (double& w : weights) sum += (w = spread(random));
  std::vector<std::uint64_t> sizes(count);
  std::uint64_t assigned = 0;
  for (std::size_t i = 0; i < count; ++i) assigned += sizes[i] = static_cast<std::uint64_t>(weights[i] / sum * total);
  sizes.back() += total - assigned;
  return sizes;
}

void write_file(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path.string());
  std::vector<std::uint64_t> block(8'192);
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::uint64_t left = size; left > 0;) {
    for (auto& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size() * 8));
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) throw std::runtime_error("short write");
    left -= n;
  }
  ::close(fd);
}

// The tool folder: made once and reused while its file count and total size are as asked.
fs::path prepare_folder(const fs::path& data, std::size_t count, std::uint64_t total) {
  const fs::path folder = data / ("tool-" + std::to_string(count) + "-" + std::to_string(total));
  const fs::path done = data / (folder.filename().string() + ".complete");
  if (fs::exists(done)) return folder;
  fs::remove_all(folder);
  const auto sizes = file_sizes(count, total);
  for (std::size_t i = 0; i < count; ++i) {
    write_file(folder / ("lib" + std::to_string(i % 40)) / ("part" + std::to_string(i % 7)) /
                   ("file" + std::to_string(i) + ".bin"),
               sizes[i], i + 1);
  }
  std::FILE* f = std::fopen(done.c_str(), "w");
  if (f) std::fclose(f);
  return folder;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_integrity_check DATA_FOLDER [FILES] [TOTAL_BYTES]\n";
    return 2;
  }
  const fs::path data = argv[1];
  const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 5'000;
  const std::uint64_t total = argc > 3 ? std::stoull(argv[3]) : (1ull << 30);
  try {
    const fs::path folder = prepare_folder(data, count, total);
    // Listing the folder reads every file once, which also brings them into the page cache.
    const auto entries = zarvo::integrity::list_tool_folder(folder);
    std::cout << "files " << entries.size() << ", bytes " << total << "\n";

    constexpr int kRounds = 5;
    double check = 1e9;
    double reference = 1e9;
    const std::string command = "cd '" + folder.string() +
                                "' && find . -type f -print0 | xargs -0 -P4 -n 100 sha256sum > /dev/null";
    for (int round = 0; round < kRounds; ++round) {
      auto start = Clock::now();
      const auto status = zarvo::integrity::verify_tool_entries("bench", "Bench", folder, entries, "installer");
      check = std::min(check, seconds_since(start));
      if (status.state != "ready" || status.checked != entries.size()) {
        std::cerr << "the check did not find the folder ready\n";
        return 1;
      }
      start = Clock::now();
      if (std::system(command.c_str()) != 0) {
        std::cerr << "sha256sum failed\n";
        return 1;
      }
      reference = std::min(reference, seconds_since(start));
    }
    std::printf("check (4 threads)      %.3f s  %.0f MiB/s\n", check, total / check / 1048576.0);
    std::printf("sha256sum (xargs -P4)  %.3f s  %.0f MiB/s\n", reference, total / reference / 1048576.0);
    std::printf("RATIO check_vs_sha256sum %.3f\n", check / reference);
  } catch (const std::exception& e) {
    std::cerr << "bench_integrity_check: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
