#include "src/lib/pdf_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "src/lib/file_io.h"
#include "src/lib/pdf_save_temp.h"
#include "src/lib/text_rules.h"

namespace zarvo {

namespace {

bool starts_like_pdf(const ByteArg& arg) {
  const Bytes b = arg.head(5);
  return b.size() >= 5 && b[0] == '%' && b[1] == 'P' && b[2] == 'D' && b[3] == 'F' && b[4] == '-';
}

// Read-only: no write permission bit at all (root would pass an access test), or the system
// refuses writing (a read-only file system, or no permission for this user).
bool is_read_only(const std::filesystem::path& p, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return true;
  if (::access(p.c_str(), W_OK) != 0) return errno == EACCES || errno == EROFS || errno == EPERM;
  return false;
}

// Moves `from` to `to` only when `to` does not exist.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::optional<std::string> save_pdf_over_original(const std::string& path, const Bytes& bytes) {
  ByteArg arg;
  arg.bytes = bytes;
  return save_pdf_over_original(path, arg);
}

std::optional<std::string> save_pdf_over_original(const std::string& path, const ByteArg& bytes) {
  if (!ascii_iequals(path_extension(path), "pdf")) return std::string(kOnlyPdfText);
  if (has_nul(path)) return std::string("Unable to locate PDF: ") + kNulInPathText;
  Canonical canon = canonical_path(path);
  if (canon.error) return "Unable to locate PDF: " + system_error_text(canon.error);
  const std::filesystem::path& target = canon.path;
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return system_error_text(errno);
  if (!S_ISREG(st.st_mode) || is_read_only(target, st))
    return std::string("The PDF is read-only or is not a regular file. Use Save As for a copy.");
  if (!starts_like_pdf(bytes)) return std::string("Invalid PDF data; original file was not changed");
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return std::string("PDF folder is unavailable");

  int err = 0;
  std::optional<LockedTemp> temp = create_save_temp(folder, err);
  if (!temp) return "Unable to prepare PDF save: " + system_error_text(err);
  const std::filesystem::path& tmp = temp->path;
  const int fd = temp->fd.get();
  err = bytes.write_to(fd);
  // The content stays owner-only while it is written; the new file keeps the permission bits of
  // the one it replaces, given before the flush so that the rename publishes data and mode together.
  if (!err && ::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return "Unable to write PDF: " + system_error_text(err);
  }
  // The file stays open, and so locked, until it has its final name.
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    return "Unable to replace PDF: " + system_error_text(err) +
           ". Close other applications using the file or use Save As.";
  }
  temp->fd.reset();
  sync_folder(folder);
  return std::nullopt;
}

std::optional<std::string> save_pdf_as_new_file(const std::filesystem::path& path, const ByteArg& bytes) {
  if (has_nul(path.native())) return std::string(kNulInPathText);
  std::filesystem::path folder = path.parent_path();
  int err = 0;
  std::optional<LockedTemp> temp = create_save_temp(folder, err);
  if (!temp) return system_error_text(err);
  const std::filesystem::path& tmp = temp->path;
  err = bytes.write_to(temp->fd.get());
  // The content stays owner-only while it is written; the new file gets the usual mode (where the
  // file system lets modes change at all) before the flush, so that the rename publishes data and
  // mode together.
  if (!err) (void)::fchmod(temp->fd.get(), creation_mode(0666));
  if (!err && ::fsync(temp->fd.get()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return system_error_text(err);
  }
  // The file stays open, and so locked, until it has its final name.
  err = rename_no_replace(tmp, path);
  if (err) {
    ::unlink(tmp.c_str());
    return system_error_text(err);
  }
  temp->fd.reset();
  sync_folder(folder);
  return std::nullopt;
}

std::optional<std::string> guard_protected_output(const std::filesystem::path& output,
                                                  const std::vector<std::string>& protected_paths) {
  auto resolve = [](const std::string& p) {
    Canonical c = canonical_path(p);
    return c.error ? p : c.path.native();
  };
  auto identity = [](const std::string& p, struct stat& st) {
    return !has_nul(p) && ::stat(p.c_str(), &st) == 0;
  };
  const std::string out_text = lossy_text(resolve(output.native()));
  struct stat out_st;
  const bool out_exists = identity(output.native(), out_st);
  for (const std::string& p : protected_paths) {
    if (ascii_iequals(lossy_text(resolve(p)), out_text)) return std::string(kProtectedOutputText);
    struct stat st;
    if (out_exists && identity(p, st) && st.st_dev == out_st.st_dev && st.st_ino == out_st.st_ino)
      return std::string(kProtectedOutputText);
  }
  return std::nullopt;
}

std::string default_save_name(const std::string& suggested) {
  std::string name = last_component(suggested);
  return name.empty() ? std::string("document.pdf") : name;
}

}  // namespace zarvo
