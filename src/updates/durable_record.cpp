/*
 * Writes files so that their content has reached the disk before success is answered.
 * write_and_flush does the writing for both public functions, and replace_record adds the rename
 * and the flush of the folder.
 */
#include "src/updates/durable_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "src/lib/file_io.h"
#include "src/update_protocol/unique_fd.h"
#include "src/updates/update_codes.h"

namespace zarvo::updates {

namespace {

bool write_and_flush(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the write
  // never lands in the link's target.
  update::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  if (write_all(fd.get(), data, size) != 0 || ::fsync(fd.get()) != 0) return false;
  // Closed by hand because close can still report an error; release gives up ownership first, so
  // the destructor does not close the descriptor again.
  return ::close(fd.release()) == 0;
}

}  // namespace

update::Status replace_record(const std::filesystem::path& folder, const std::string& temp_name,
                              const std::string& final_name, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path temp = folder / temp_name;
  if (!write_and_flush(temp, bytes.data(), bytes.size())) return update::Error{codes::kUpdateStorageError};
  if (std::rename(temp.c_str(), (folder / final_name).c_str()) != 0) return update::Error{codes::kUpdateStorageError};
  // The rename is an entry in the folder, so it is durable only once the folder is flushed. A
  // failure from here on is reported although the new record is already in place.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return update::Error{codes::kUpdateStorageError};
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  if (!synced) return update::Error{codes::kUpdateStorageError};
  return {};
}

update::Status write_flushed_file(const std::filesystem::path& path, const std::string& content) {
  if (!write_and_flush(path, reinterpret_cast<const std::uint8_t*>(content.data()), content.size())) {
    return update::Error{codes::kUpdateStorageError};
  }
  return {};
}

}  // namespace zarvo::updates
