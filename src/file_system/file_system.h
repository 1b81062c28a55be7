#pragma once
// The file-system seam. Every file access of a module that keeps files goes through a
// `FileSystem`, so tests can swap the real one for an in-memory one that fails chosen steps or
// loses what was never flushed (memory_file_system.h).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system/io_error.h"

namespace file_system {

// A file opened for writing. Destroying it closes it without reporting errors.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual IoResult<void> append(std::string_view bytes) = 0;
  // Writes `bytes` at `offset`, growing the file as needed (a gap reads as zeros), without moving
  // where `append` writes. Several threads may write ranges that do not overlap at once.
  virtual IoResult<void> write_at(std::uint64_t offset, std::string_view bytes) = 0;
  // Forces the file's data and metadata to the disk.
  virtual IoResult<void> sync() = 0;
  // Starts writing what was appended so far to the disk without waiting for it, so that a later
  // sync has little left to do. A hint only: it makes nothing durable and reports nothing.
  virtual void start_write_back() {}
  virtual IoResult<void> close() = 0;
};

// A file opened for reading. Destroying it closes it.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `size` bytes into `buffer`; 0 at the end of the file.
  virtual IoResult<std::size_t> read(char* buffer, std::size_t size) = 0;
  // Reads up to `size` bytes at `offset` without moving where `read` reads; 0 at or past the end.
  // Several threads may read at once.
  virtual IoResult<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t size) = 0;
};

enum class FileType { regular, directory, symlink, other };

// What a path's own metadata says (a symbolic link is not followed).
struct FileInfo {
  FileType type = FileType::other;
  std::uint64_t size = 0;
  // Which file the path names: equal pairs are the same file, even after a rename.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The file-system operations our modules use. Implementations are safe to call from several
// threads at once.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates one folder whose parent exists; an existing folder answers AlreadyExists.
  virtual IoResult<void> create_dir(const std::filesystem::path& path) = 0;
  // Forces a folder's entries (creations, renames, removals) to the disk.
  virtual IoResult<void> sync_dir(const std::filesystem::path& path) = 0;
  // Creates or truncates a file for writing.
  virtual IoResult<std::unique_ptr<WritableFile>> create_file(const std::filesystem::path& path) = 0;
  // Creates a file that must not exist yet (AlreadyExists otherwise) for writing.
  virtual IoResult<std::unique_ptr<WritableFile>> create_new_file(const std::filesystem::path& path) = 0;
  // Opens a file for appending, creating it when missing: every append lands at the file's end.
  virtual IoResult<std::unique_ptr<WritableFile>> open_append(const std::filesystem::path& path) = 0;
  // Forces an existing file's content to the disk.
  virtual IoResult<void> sync_file(const std::filesystem::path& path) = 0;
  // Moves `from` to `to` in one step, replacing an existing `to`.
  virtual IoResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Moves `from` to `to` only when nothing exists at `to` (AlreadyExists otherwise).
  virtual IoResult<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual IoResult<void> remove_file(const std::filesystem::path& path) = 0;
  // Removes an empty folder (DirectoryNotEmpty otherwise; never a file or a link).
  virtual IoResult<void> remove_dir(const std::filesystem::path& path) = 0;
  // Reads and opens below take only a regular file; anything else (a pipe, a device) is refused
  // without waiting on it, a folder with IsADirectory.
  virtual IoResult<std::string> read_file(const std::filesystem::path& path) = 0;
  // The names of a folder's entries, in the folder's own enumeration order.
  virtual IoResult<std::vector<std::string>> list_dir(const std::filesystem::path& path) = 0;
  // True when the path's metadata can be read.
  virtual bool exists(const std::filesystem::path& path) = 0;
  // The path's own metadata, without following a symbolic link.
  virtual IoResult<FileInfo> metadata(const std::filesystem::path& path) = 0;
  virtual IoResult<std::unique_ptr<ReadableFile>> open_read(const std::filesystem::path& path) = 0;
  // Bytes free for the calling user on the volume that holds `path`.
  virtual IoResult<std::uint64_t> free_space(const std::filesystem::path& path) = 0;
};

// The real file system of the operating system.
FileSystem& real_file_system();

}  // namespace file_system
