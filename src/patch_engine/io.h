// The file-system calls of the transaction engine, each relative to an open folder handle and
// never following a symbolic link. In test builds a planned fault makes a call fail with the
// planned errno before it reaches the system; the shipped program calls the system directly.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <span>

#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch::io {

// Each returns what the system call returns, with errno set on failure; EINTR is retried.
int open_at(const PatcherConfig& config, int dir, const char* name, int flags, mode_t mode = 0);
ssize_t read_some(const PatcherConfig& config, int fd, void* buffer, std::size_t size);
// The fault seam of reads that another thread will make: -1 with errno set when a planned fault
// falls on this read, else 0. Worker threads never call the fault hooks themselves, so a planned
// fault lands on the same step in every run.
int read_fault(const PatcherConfig& config);
int fsync_fd(const PatcherConfig& config, int fd);
// Flushes the whole file system that holds `fd` (syncfs): every file's data, and every folder
// change, written so far. Counted as a flush for fault injection.
int syncfs_fd(const PatcherConfig& config, int fd);
int rename_at(const PatcherConfig& config, int from_dir, const char* from, int to_dir, const char* to);
int link_at(const PatcherConfig& config, int from_dir, const char* from, int to_dir, const char* to);
int unlink_at(const PatcherConfig& config, int dir, const char* name, int flags);
int mkdir_at(const PatcherConfig& config, int dir, const char* name, mode_t mode);
int statx_at(const PatcherConfig& config, int dir, const char* name, int flags, struct statx* out);
int fchown_fd(const PatcherConfig& config, int fd, uid_t uid, gid_t gid);
int fchmod_fd(const PatcherConfig& config, int fd, mode_t mode);

// Writes every byte (a write that accepts nothing fails). False with errno set on failure.
bool write_all(const PatcherConfig& config, int fd, std::span<const std::uint8_t> bytes);

// Appends `size` bytes of `from`, starting at `offset` (its file position is left alone), to `to`:
// copied inside the kernel (a reflink where the file system shares blocks), or read and written in
// pieces where the two files do not allow that. ShortSource when `from` ends before them.
enum class CopyOutcome { Copied, ShortSource, Failed };
CopyOutcome copy_range(const PatcherConfig& config, int from, std::uint64_t offset, int to, std::uint64_t size);

}  // namespace zarvo::patch::io
