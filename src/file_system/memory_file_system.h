#pragma once
// An in-memory FileSystem for tests. It keeps what a power loss would keep apart from what the
// running program sees: a file's content survives a crash only up to its last sync, and a
// folder's entries (new files, renames, removals, new folders) only up to the folder's last
// sync. It can fail chosen calls with an errno, simulate a crash before the n-th changing call,
// and records every call so a test can prove that a refused request touched nothing.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file_system/file_system.h"

namespace file_system {

enum class FileOp {
  CreateDir,
  SyncDir,
  CreateFile,
  Append,
  WriteAt,
  Sync,
  Close,
  SyncFile,
  Rename,
  RemoveFile,
  ReadFile,
  ListDir,
  Exists,
  Metadata,
  OpenRead,
  Read,
  FreeSpace,
  CreateNewFile,
  RenameNoReplace,
  RemoveDir,
  OpenAppend,
};

std::string_view file_op_name(FileOp op);

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  // Makes the `nth` call of `op` from now on whose path contains `path_part` fail with the
  // errno `code` (the call does nothing).
  void fail(FileOp op, int code, std::string path_part = {}, int nth = 1);
  // Just before the `nth` call of `op` from now on whose path contains `path_part`, the file at
  // that call's path takes `content` (as another program changing a file under us would).
  void change_on(FileOp op, std::string path_part, int nth, std::string content);
  // Simulates a power loss just before the `nth` changing call from now on (every call but
  // reads, listings and exists): that call and all later ones fail with EIO until restart().
  void crash_before(int nth);
  // The machine comes back after a crash: unsynced content and unsynced folder entries are lost.
  void restart();
  bool crashed() const;
  // The free space that free_space() answers; none (the default) makes it fail with ENOSYS.
  void set_free_space(std::optional<std::uint64_t> bytes);

  // Every call since the last clear_calls(), as "<operation> <path>".
  std::vector<std::string> calls() const;
  void clear_calls();
  // How many changing calls were made since the last clear_calls().
  int changing_calls() const;
  // How many bytes the reads since the last clear_calls() answered.
  std::uint64_t bytes_read() const;

  // Test set-up and inspection, outside the recorded calls: add_file creates the folders and
  // the file as if everything had been synced.
  void add_file(const std::filesystem::path& path, std::string content);
  std::optional<std::string> file(const std::filesystem::path& path) const;
  std::vector<std::string> names(const std::filesystem::path& folder) const;

  IoResult<void> create_dir(const std::filesystem::path& path) override;
  IoResult<void> sync_dir(const std::filesystem::path& path) override;
  IoResult<std::unique_ptr<WritableFile>> create_file(const std::filesystem::path& path) override;
  IoResult<std::unique_ptr<WritableFile>> create_new_file(const std::filesystem::path& path) override;
  IoResult<std::unique_ptr<WritableFile>> open_append(const std::filesystem::path& path) override;
  IoResult<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  IoResult<void> sync_file(const std::filesystem::path& path) override;
  IoResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  IoResult<void> remove_file(const std::filesystem::path& path) override;
  IoResult<void> remove_dir(const std::filesystem::path& path) override;
  IoResult<std::string> read_file(const std::filesystem::path& path) override;
  IoResult<std::vector<std::string>> list_dir(const std::filesystem::path& path) override;
  bool exists(const std::filesystem::path& path) override;
  IoResult<FileInfo> metadata(const std::filesystem::path& path) override;
  IoResult<std::unique_ptr<ReadableFile>> open_read(const std::filesystem::path& path) override;
  IoResult<std::uint64_t> free_space(const std::filesystem::path& path) override;

 private:
  friend class MemoryWritableFile;
  friend class MemoryReadableFile;

  struct Inode {
    std::string data;
    std::string synced;
  };
  struct Entry {
    bool is_dir = false;
    std::shared_ptr<Inode> inode;
  };
  struct Fault {
    FileOp op;
    int code;
    std::string path_part;
    int countdown;
    std::optional<std::string> new_content;  // a change of the file instead of a failure
  };

  // Records the call and answers the errno it must fail with, or 0. Called with mutex_ held.
  int begin_call(FileOp op, const std::string& path);
  const Entry* find(const std::string& path) const;
  int check_parent_dir(const std::string& path) const;

  mutable std::mutex mutex_;
  std::map<std::string, Entry> live_;
  std::map<std::string, Entry> durable_;
  std::vector<Fault> faults_;
  std::optional<int> crash_countdown_;
  bool crashed_ = false;
  std::optional<std::uint64_t> free_space_;
  std::vector<std::string> calls_;
  int changing_calls_ = 0;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace file_system
