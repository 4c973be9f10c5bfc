#include "src/patch_engine/run_patcher.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "src/patch_engine/apply_patch.h"
#include "src/patch_engine/display_version.h"
#include "src/patch_engine/file_list.h"
#include "src/patch_engine/file_version.h"
#include "src/patch_engine/installation_lock.h"
#include "src/patch_engine/patch_package.h"
#include "src/patch_engine/recover_transaction.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/installation.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/verify_manifest.h"

namespace zarvo::patch {

namespace codes = update::codes;

namespace {

constexpr std::size_t kMaxManifestFileBytes = 131'072;

RunOutcome failed(const std::string& code) { return RunOutcome{exit_code_for(code), code}; }

// The manifest token file: whole, at most 128 KiB, UTF-8, trimmed of white space at both ends.
Result<std::string> read_manifest_token(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error{codes::kPackageInvalid};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxManifestFileBytes) {
    return Error{codes::kPackageInvalid};
  }
  std::string text(kMaxManifestFileBytes + 1, '\0');
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{codes::kPackageInvalid};
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > kMaxManifestFileBytes) return Error{codes::kPackageInvalid};
  text.resize(have);
  if (!update::is_valid_utf8(text)) return Error{codes::kPackageInvalid};
  return std::string(update::trim_white_space(text));
}

}  // namespace

int exit_code_for(const std::string& error_code) {
  if (error_code.empty()) return 0;
  if (error_code == codes::kRollbackFailed || error_code == codes::kRecoveryFailed) return 2;
  return 1;
}

RunOutcome patch_main(const std::vector<std::string>& args, const PatcherConfig& config) {
  // Exactly three arguments; nothing is touched otherwise.
  if (args.size() != 3) return failed(codes::kArgumentsInvalid);

  // The installation, then a handle on its canonical folder for every later step.
  auto checked = update::validate_installation(args[0], config.protocol);
  if (!checked) return failed(checked.error());
  auto folder = open_dir_path(config, checked->directory);
  if (!folder) return failed(folder.error());
  const InstallDir installation{checked->directory, std::move(folder).value()};

  // The lock, held until the process ends.
  auto lock = lock_installation(config, installation);
  if (!lock) return failed(lock.error());

  // Settle what an earlier run left behind, recording the version it leaves before the
  // transaction folder goes.
  auto recovered = recover_transaction(config, installation, [&](const std::string& version) {
    return write_display_version(config, checked->uninstall_key, version);
  });
  if (!recovered) return failed(recovered.error());

  // The manifest.
  auto token = read_manifest_token(args[2]);
  if (!token) return failed(token.error());
  auto manifest = update::verify_manifest(token.value(), config.protocol);
  if (!manifest) return failed(manifest.error());

  // The package.
  auto package = read_patch_package(config, args[1], manifest.value(), config.protocol.verification_key_pem);
  if (!package) return failed(package.error());

  // The installed version.
  auto installed = read_product_version(config, installation, kProgramExecutable);
  if (!installed) return failed(installed.error());

  // Apply; after a failure, record the version of the program actually installed.
  const CommitContext context{installation.path, package->claims.version, checked->uninstall_key};
  auto applied = apply_patch(config, installation, installed.value(), package.value(), context);
  if (!applied) {
    if (auto now_installed = read_product_version(config, installation, kProgramExecutable); now_installed) {
      (void)write_display_version(config, checked->uninstall_key, now_installed.value());
    }
    return failed(applied.error());
  }
  return RunOutcome{};
}

void run_patcher(int argc, char** argv, const PatcherConfig& config) {
  // The cryptography library would otherwise read a configuration file named by the environment
  // (and load what it names) into this elevated process; the patcher takes nothing from there.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  RunOutcome outcome = patch_main(args, config);
#ifdef ZARVO_PATCH_FAULTS
  if (config.faults) config.faults->finished(outcome.error_code);
#endif
  std::exit(outcome.exit_code);
}

}  // namespace zarvo::patch
