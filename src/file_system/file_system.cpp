/*
 * Implements the file-system seam on Linux system calls. PosixFileSystem opens descriptors and
 * hands each one to a PosixWritableFile or PosixReadableFile, which owns it and closes it when
 * destroyed. Calls wrapped in retry_interrupted are repeated while they fail with EINTR, and every
 * failure becomes an IoError built from errno. Reads and opens for reading go through
 * open_regular_for_reading, so only regular files are read. real_file_system hands out one
 * process-wide instance, which keeps no state of its own.
 */
#include "file_system/file_system.h"

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace file_system {
namespace {

// Turns a 0-or-error return into a result; it must run straight after the system call, before
// anything else can overwrite errno.
IoResult<void> errno_result(int result) {
  if (result == 0) return {};
  return IoError::from_errno(errno);
}

// Retries a call that the system interrupted before it did anything.
template <typename Call>
auto retry_interrupted(Call call) {
  // Any result other than -1, or any errno other than EINTR, ends the loop, so real failures still
  // reach the caller; the return type follows the call (int or ssize_t).
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  // close() sets fd_ to -1, which keeps a closed file from being closed a second time here.
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  IoResult<void> append(std::string_view bytes) override {
    // write may take fewer bytes than offered; the loop drops what was written and offers the
    // rest, e.g. 10 bytes written as 4 and then 6.
    while (!bytes.empty()) {
      ssize_t written = retry_interrupted([&] { return ::write(fd_, bytes.data(), bytes.size()); });
      if (written < 0) return IoError::from_errno(errno);
      // A zero-byte write of a non-empty buffer would make the loop spin forever, so it ends the
      // call as WriteZero.
      if (written == 0) return IoError{IoErrorKind::WriteZero, 0, "failed to write whole buffer"};
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  IoResult<void> write_at(std::uint64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t written = retry_interrupted(
          [&] { return ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
      if (written < 0) return IoError::from_errno(errno);
      if (written == 0) return IoError{IoErrorKind::WriteZero, 0, "failed to write whole buffer"};
      bytes.remove_prefix(static_cast<std::size_t>(written));
      // pwrite leaves the descriptor's offset alone, so the loop advances its own offset to resume
      // a partial write where it stopped.
      offset += static_cast<std::uint64_t>(written);
    }
    return {};
  }

  IoResult<void> sync() override { return errno_result(retry_interrupted([&] { return ::fsync(fd_); })); }

  // An offset and length of 0 cover the whole file from its start to its end; the result is
  // ignored because this is only a hint.
  void start_write_back() override { (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

  IoResult<void> close() override {
    int fd = fd_;
    // Cleared before closing so the destructor can never close a descriptor number the process has
    // since reused.
    fd_ = -1;
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    return errno_result(::close(fd));
  }

 private:
  int fd_;
};

class PosixReadableFile final : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  ~PosixReadableFile() override { ::close(fd_); }

  IoResult<std::size_t> read(char* buffer, std::size_t size) override {
    // A return of 0 is passed on as the end of the file.
    ssize_t got = retry_interrupted([&] { return ::read(fd_, buffer, size); });
    if (got < 0) return IoError::from_errno(errno);
    return static_cast<std::size_t>(got);
  }

  IoResult<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t size) override {
    ssize_t got = retry_interrupted([&] { return ::pread(fd_, buffer, size, static_cast<off_t>(offset)); });
    if (got < 0) return IoError::from_errno(errno);
    return static_cast<std::size_t>(got);
  }

 private:
  int fd_;
};

// Opens a file for reading without ever waiting on it: a pipe or a device put where a stored file
// belongs would block an open or a read forever (with whatever lock the reader holds), so only a
// regular file is opened; a folder answers IsADirectory as a read of it would.
IoResult<int> open_regular_for_reading(const std::filesystem::path& path) {
  // O_NONBLOCK lets an open of a FIFO with no writer return at once, and O_NOCTTY keeps a terminal
  // from becoming the controlling terminal.
  int fd = retry_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
  if (fd < 0) return IoError::from_errno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // errno is captured before close, which may change it.
    IoError error = IoError::from_errno(errno);
    ::close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) return IoError::from_errno(EISDIR);
    return IoError{IoErrorKind::InvalidInput, 0, "not a regular file"};
  }
  // The blocking mode is restored for reads of the regular file; if fcntl fails, the descriptor
  // stays non-blocking.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

class PosixFileSystem final : public FileSystem {
 public:
  IoResult<void> create_dir(const std::filesystem::path& path) override {
    // The 0777 mode is narrowed by the process umask; mkdir is not retried on EINTR.
    return errno_result(::mkdir(path.c_str(), 0777));
  }

  IoResult<void> sync_dir(const std::filesystem::path& path) override {
    // O_DIRECTORY makes the open fail when the path is not a folder.
    int fd = retry_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return IoError::from_errno(errno);
    IoResult<void> result = errno_result(retry_interrupted([&] { return ::fsync(fd); }));
    ::close(fd);
    return result;
  }

  IoResult<std::unique_ptr<WritableFile>> create_file(const std::filesystem::path& path) override {
    int fd = retry_interrupted(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    if (fd < 0) return IoError::from_errno(errno);
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(fd));
  }

  IoResult<std::unique_ptr<WritableFile>> create_new_file(const std::filesystem::path& path) override {
    int fd = retry_interrupted(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0) return IoError::from_errno(errno);
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(fd));
  }

  IoResult<std::unique_ptr<WritableFile>> open_append(const std::filesystem::path& path) override {
    int fd = retry_interrupted(
        [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); });
    if (fd < 0) return IoError::from_errno(errno);
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(fd));
  }

  IoResult<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // With RENAME_NOREPLACE the kernel fails with EEXIST when `to` exists; EINVAL or ENOSYS mean
    // that the flag itself is not supported.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return IoError::from_errno(errno);
    // File systems without the no-replace flag: a hard link also refuses an existing target.
    if (::link(from.c_str(), to.c_str()) != 0) return IoError::from_errno(errno);
    ::unlink(from.c_str());
    return {};
  }

  IoResult<void> sync_file(const std::filesystem::path& path) override {
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer.
    int fd = retry_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0) return IoError::from_errno(errno);
    IoResult<void> result = errno_result(retry_interrupted([&] { return ::fsync(fd); }));
    ::close(fd);
    return result;
  }

  IoResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // rename and the removals below are not retried on EINTR.
    return errno_result(::rename(from.c_str(), to.c_str()));
  }

  IoResult<void> remove_file(const std::filesystem::path& path) override {
    return errno_result(::unlink(path.c_str()));
  }

  IoResult<void> remove_dir(const std::filesystem::path& path) override {
    return errno_result(::rmdir(path.c_str()));
  }

  IoResult<std::string> read_file(const std::filesystem::path& path) override {
    int fd = TRY(open_regular_for_reading(path));
    std::string content;
    struct stat info {};
    // The size only sizes the reservation; reading continues until read returns 0, so a file that
    // grew after fstat is still read whole, and a failed fstat just skips the reservation.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
      ssize_t got = retry_interrupted([&] { return ::read(fd, buffer, sizeof buffer); });
      if (got < 0) {
        IoError error = IoError::from_errno(errno);
        ::close(fd);
        return error;
      }
      if (got == 0) break;
      content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
  }

  IoResult<std::vector<std::string>> list_dir(const std::filesystem::path& path) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return IoError::from_errno(errno);
    std::vector<std::string> names;
    for (;;) {
      // readdir returns nullptr both at the end and on an error, so errno is zeroed first and
      // checked afterwards to tell the two apart.
      errno = 0;
      dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        int code = errno;
        ::closedir(dir);
        if (code != 0) return IoError::from_errno(code);
        return names;
      }
      std::string_view name = entry->d_name;
      // The "." and ".." entries are dropped; every other entry, in any order, is kept.
      if (name != "." && name != "..") names.emplace_back(name);
    }
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat info {};
    // stat follows symbolic links, so a link whose target is missing reports false here, while
    // metadata still describes it.
    return ::stat(path.c_str(), &info) == 0;
  }

  IoResult<FileInfo> metadata(const std::filesystem::path& path) override {
    struct stat info {};
    // lstat describes the link itself, not its target.
    if (::lstat(path.c_str(), &info) != 0) return IoError::from_errno(errno);
    FileInfo result;
    // Pipes, devices and sockets keep the default FileType::other.
    if (S_ISREG(info.st_mode)) result.type = FileType::regular;
    else if (S_ISDIR(info.st_mode)) result.type = FileType::directory;
    else if (S_ISLNK(info.st_mode)) result.type = FileType::symlink;
    result.size = static_cast<std::uint64_t>(info.st_size);
    result.device = static_cast<std::uint64_t>(info.st_dev);
    result.inode = static_cast<std::uint64_t>(info.st_ino);
    return result;
  }

  IoResult<std::unique_ptr<ReadableFile>> open_read(const std::filesystem::path& path) override {
    int fd = TRY(open_regular_for_reading(path));
    return std::unique_ptr<ReadableFile>(std::make_unique<PosixReadableFile>(fd));
  }

  IoResult<std::uint64_t> free_space(const std::filesystem::path& path) override {
    struct statvfs info {};
    if (retry_interrupted([&] { return ::statvfs(path.c_str(), &info); }) != 0) return IoError::from_errno(errno);
    // Blocks available to an unprivileged user times the fragment size, e.g. 1000 × 4096 =
    // 4,096,000 bytes.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  }
};

}  // namespace

FileSystem& real_file_system() {
  // A function-local static is built once, on first use, even when several threads make that first
  // call at once.
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace file_system
