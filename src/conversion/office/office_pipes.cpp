#include "src/conversion/office/office_pipes.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvo {

std::string office_instance_pipe_name(const std::string& profile_url) {
  // The suite digests the URL's UTF-16 code units (little-endian); a file URL is plain ASCII.
  std::string utf16;
  for (char c : profile_url) {
    utf16 += c;
    utf16 += '\0';
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(utf16.data(), utf16.size(), digest, &length, EVP_md5(), nullptr);
  // Each byte in lower-case hexadecimal without a leading zero, as the suite writes it.
  static const char kHex[] = "0123456789abcdef";
  std::string name = "SingleOfficeIPC_";
  for (unsigned int i = 0; i < length; ++i) {
    if (digest[i] >> 4) name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 0x0F];
  }
  return name;
}

void remove_office_pipes(const std::string& profile_url, const std::vector<std::string>& pipe_names) {
  std::vector<std::string> names = pipe_names;
  names.push_back(office_instance_pipe_name(profile_url));
  const std::string prefix = "OSL_PIPE_" + std::to_string(::geteuid()) + "_";
  for (const char* folder : {"/tmp/", "/var/tmp/"}) {
    for (const std::string& name : names) {
      std::string path = folder + prefix + name;
      struct stat st{};
      if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(path.c_str());
    }
  }
}

}  // namespace zarvo
