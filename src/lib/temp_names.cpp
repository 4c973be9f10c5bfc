/*
 * Builds the three kinds of temporary file name and recognises them again. The builders and
 * is_program_temp_name share the prefix and suffix constants, but the part between them is written
 * and checked separately, so a change of form must be made on both sides. Recognition takes off
 * the suffix, then a prefix, and checks what remains.
 */
#include "src/lib/temp_names.h"

#include <time.h>
#include <unistd.h>

#include "src/lib/uuid.h"

namespace zarvo {

namespace {

constexpr std::string_view kAtomicPrefix = ".zarvo-";
constexpr std::string_view kPdfPrefix = ".zarvo-pdf-";
constexpr std::string_view kExportPrefix = ".zarvo-export-";
constexpr std::string_view kSuffix = ".tmp";

// The most digits each number can have: a process id, a 64-bit counter, a 128-bit nanosecond count.
constexpr std::size_t kPidDigits = 10;
constexpr std::size_t kCounterDigits = 20;
constexpr std::size_t kNanosecondDigits = 39;

// std::to_string has no 128-bit overload, hence this loop. Digits come out lowest first and go in
// at the front: 120 grows as "0", "20", "120". The do-while makes 0 yield "0".
std::string decimal(unsigned __int128 n) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  return digits;
}

// A number as the program writes it: digits, no leading zero unless the number is 0.
bool is_decimal(std::string_view s, std::size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return s.size() == 1 || s[0] != '0';
}

// "<pid>-<number>", the pid not 0.
bool is_pid_and_number(std::string_view s, std::size_t number_digits) {
  const std::size_t dash = s.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view pid = s.substr(0, dash);
  return is_decimal(pid, kPidDigits) && pid != "0" && is_decimal(s.substr(dash + 1), number_digits);
}

// On a mismatch s stays untouched, so the caller can try the next prefix.
bool strip(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string atomic_write_temp_name() {
  return std::string(kAtomicPrefix) + random_uuid() + std::string(kSuffix);
}

std::string pdf_save_temp_name(pid_t pid, std::uint64_t counter) {
  return std::string(kPdfPrefix) + std::to_string(pid) + "-" + std::to_string(counter) + std::string(kSuffix);
}

std::string export_temp_name() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // Widened before multiplying; 5 s and 7 ns give 5000000007.
  const unsigned __int128 nanos =
      static_cast<unsigned __int128>(ts.tv_sec) * 1000000000u + static_cast<unsigned>(ts.tv_nsec);
  return std::string(kExportPrefix) + std::to_string(::getpid()) + "-" + decimal(nanos) + std::string(kSuffix);
}

bool is_program_temp_name(std::string_view name) {
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  name.remove_suffix(kSuffix.size());
  // kAtomicPrefix also begins the two longer prefixes, so those are tried first and their answer
  // is final. No UUID is lost by this, since neither "pdf-" nor "export-" can start one.
  if (strip(name, kPdfPrefix)) return is_pid_and_number(name, kCounterDigits);
  if (strip(name, kExportPrefix)) return is_pid_and_number(name, kNanosecondDigits);
  return strip(name, kAtomicPrefix) && is_uuid_v4(name);
}

}  // namespace zarvo
