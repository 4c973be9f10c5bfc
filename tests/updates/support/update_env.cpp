/*
 * Builds the local world an update test runs in and records what is done to it. The constructor
 * makes the certificates, the HTTPS server and ready tool folders; context() then joins these with
 * the shared launcher, exit log and process state in the value given to the update code. For a
 * manifest the order is: set the body fields, call claims(), which publishes them, then sign(),
 * then serve_manifest().
 */
#include "tests/updates/support/update_env.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/integrity/inventory_builder.h"
#include "src/integrity/tool_inventory.h"

namespace zarvo::testing {

namespace fs = std::filesystem;

// Reads the program file now, because its content may change or vanish after the start. A file
// that cannot be opened does not fail the start; program_bytes then stays empty.
bool RecordingLauncher::start(const platform::ElevatedStart& request) {
  Start s{request.program, request.args, request.sha256, request.bytes, {}};
  std::ifstream in(request.program, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  s.program_bytes = bytes.str();
  if (on_start) on_start(s);
  // Comes after the callback, which therefore sees `starts` without the current entry.
  starts.push_back(std::move(s));
  return accept;
}

// Copies the payloads under the lock that emit_all() takes, so the result can be read while other
// threads still emit.
std::vector<nlohmann::json> SyncRecordingApp::payloads(const std::string& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<nlohmann::json> out;
  for (const auto& e : emitted) {
    if (e.event == event) out.push_back(e.payload);
  }
  return out;
}

std::vector<std::string> SyncRecordingApp::routes() {
  std::vector<std::string> out;
  // Takes no lock here: payloads() does, and std::mutex must not be locked twice by one thread.
  for (const auto& p : payloads("app-update-route")) out.push_back(p.at("mode"));
  return out;
}

// Needs a size of at least 2 for the signature. Offsets 2, 99, 196 and so on get the low byte of
// the offset, so offset 293 gets 37; equal arguments give equal bytes.
std::string exe_body(std::size_t size, char fill) {
  std::string body(size, fill);
  body[0] = 'M';
  body[1] = 'Z';
  for (std::size_t i = 2; i < size; i += 97) body[i] = static_cast<char>(i & 0xFF);
  return body;
}

std::string inventory_text(const std::map<std::string, std::vector<integrity::Entry>>& lists) {
  integrity::ToolInventory inventory;
  // Gives each known tool an empty list first, so a tool left out of `lists` still has an entry.
  for (const char* id : integrity::kToolIds) inventory[id] = {};
  for (const auto& [id, list] : lists) inventory[id] = list;
  return integrity::write_tool_inventory(inventory);
}

// scratch_ is declared before pki_, so its folder exists when the certificates are written into
// it.
UpdateEnv::UpdateEnv() : pki_(make_test_pki(scratch_.path())) {
  server_ = std::make_unique<HttpsServer>(pki_.server_cert, pki_.server_key);
  write_file(install_.file("java/bin/java"), java_content);
  const std::string root = scratch_.path();
  const fs::path program = fs::path(root) / "tools";
  const std::pair<const char*, const char*> tool_files[] = {{"office", "libreoffice/program/soffice"},
                                                            {"java", "java/bin/java"},
                                                            {"pdfa", "veraPDF-1.30.3/bin/cli.jar"},
                                                            {"webview", "webview2-fixed/lib/webview.so"}};
  for (const auto& [id, file] : tool_files) {
    write_file((program / file).string(), std::string("tool file of ") + id);
    // The first path component names the folder to list: "java/bin/java" gives "java".
    const fs::path folder = program / fs::path(file).begin()->string();
    tool_lists[id] = integrity::list_tool_folder(folder);
  }
  tools.inventory_text = inventory_text(tool_lists);
  tools.program_folder = [program] { return std::optional<fs::path>(program); };
  tools.resource_folder = [] { return std::optional<fs::path>(); };
  tools.office_component_folder = [root] { return std::optional<fs::path>(fs::path(root) / "no-component"); };
  tools.locate_office = [] { return std::optional<fs::path>(); };
}

void UpdateEnv::set_tool_list(const std::string& id, std::vector<integrity::Entry> list) {
  tool_lists[id] = std::move(list);
  tools.inventory_text = inventory_text(tool_lists);
}

updates::UpdateContext UpdateEnv::context(const std::string& running_version, bool installed) {
  updates::UpdateContext c;
  c.protocol = install_.config();
  c.protocol.update_config_text = "{\r\n  \"manifestUrl\": \"" + server_->url("/latest.jwt") +
                                  "\",\r\n  \"environment\": \"development\",\r\n  \"channel\": \"preview\"\r\n}\r\n";
  c.running_version = running_version;
  const fs::path executable = installed ? fs::path(install_.install_dir()) / "zarvo-pdf"
                                        : fs::path(scratch_.path()) / "portable/zarvo-pdf";
  c.running_executable = [executable] { return std::optional<fs::path>(executable); };
  const fs::path data = data_dir();
  c.data_dir = [data] { return std::optional<fs::path>(data); };
  c.process_id = [] { return 4242L; };
  c.check_https.total_timeout = std::chrono::seconds(10);
  c.check_https.max_redirects = 5;
  c.check_https.trust_file = pki_.ca_cert;
  // Copied only after the fields above are set, so downloads use the same limits and trust file.
  c.download_https = c.check_https;
  c.progress_interval = std::chrono::milliseconds(250);
  c.launcher = launcher;
  // Holds `this`, so the env must outlive every use of the context.
  c.schedule_exit = [this](AppHandle&) { exits.push_back("exit"); };
  c.tools = tools;
  c.state = state_;
  return c;
}

void UpdateEnv::serve_manifest(const std::string& token) {
  Reply reply;
  reply.body = token + "\n";
  server_->route("/latest.jwt", reply);
}

nlohmann::ordered_json UpdateEnv::serve_package(const std::string& path, const std::string& body) {
  Reply reply;
  reply.body = body;
  server_->route(path, reply);
  // Digest and size come from the very body served, so a test that wants a mismatch has to alter
  // the returned record.
  return nlohmann::ordered_json{{"url", server_->url(path)}, {"sha256", sha256_of(body)}, {"bytes", body.size()}};
}

nlohmann::ordered_json UpdateEnv::claims(const std::string& version, bool with_delivery, const std::string& base_version) {
  nlohmann::ordered_json c = valid_manifest_claims(kTestNow, with_delivery);
  c["version"] = version;
  c["package"] = serve_package("/full.exe", full_body);
  if (with_delivery) {
    c["delivery"]["baseVersion"] = base_version;
    c["delivery"]["baseFull"]["version"] = base_version;
    c["delivery"]["baseFull"]["package"] = serve_package("/base.exe", base_body);
    c["delivery"]["patch"] = serve_package("/patch.exe", patch_body);
    c["delivery"]["baseFiles"] = nlohmann::ordered_json::array(
        {{{"path", "java/bin/java"}, {"bytes", java_content.size()}, {"sha256", sha256_of(java_content)}}});
  }
  return c;
}

std::string UpdateEnv::sign(const nlohmann::ordered_json& claims) const {
  return sign_rs256(maker_key(), token_header("zarvo-update+jwt"), claims.dump());
}

}  // namespace zarvo::testing
