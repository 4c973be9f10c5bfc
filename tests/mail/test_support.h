// Shared helpers of the mail tests: the application double, the private data folder, command
// calls through the command table, and the Python readers of mail_check.py.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/app_handle.h"
#include "tests/support/recording_app.h"
#include "src/lib/command.h"

namespace zarvo::mail::test {

using Json = nlohmann::json;

using TestApp = test_support::RecordingApp;

// The per-user data folder of this test process (XDG_DATA_HOME points into a private temporary
// folder set up by the test main).
std::filesystem::path data_dir();
// Removes every file of the data folder.
void reset_data_folder();

// Runs a command body through the command table, as the dispatcher does.
// Byte arguments may be given as {"$zarvoBytes": N} referring to blobs[N], as the shell sends them.
CommandResult call(const std::string& name, Json args = Json::object(), std::vector<Bytes> blobs = {});
// The answer's JSON text, or "ERROR: " + the failure text.
std::string answer(const CommandResult& r);
// The contacts business_contacts answered (its answer's text) without the ref each one carries; a
// failure as its text, a contact without a ref as a text that says so.
Json without_refs(const std::string& answered);

struct ProcessResult {
  int exit_code = -1;
  std::string out;
};
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "");
// Runs mail_check.py with /usr/bin/python3 and parses its JSON answer.
Json mail_check(const std::vector<std::string>& args);

std::filesystem::path source_dir();  // tests/mail
std::filesystem::path make_temp_dir(const std::string& prefix);
// A temporary folder removed with everything in it at the end of its scope.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& prefix) : path(make_temp_dir(prefix)) {}
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
unsigned file_mode(const std::filesystem::path& path);

// Stores mail settings directly (protected), bypassing the save command's checks.
void store_config_json(const Json& config);

Bytes to_bytes(const std::string& s);

// Lower-case hexadecimal SHA-256 of bytes.
std::string sha256_hex(std::string_view bytes);
inline std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  return sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zarvo::mail::test
