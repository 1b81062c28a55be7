#pragma once
// Reads a file back while it is being written and hashes what it reads, on a thread of its own, so
// that checking what reached the file costs the end of an upload no second pass over it.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "file_system/file_system.h"
#include "tray_assets/content_hash.h"

namespace tray_assets {

class ReadBackHash {
 public:
  ReadBackHash(file_system::FileSystem& file_system, std::filesystem::path path);
  ~ReadBackHash();  // stops reading and waits for the thread
  ReadBackHash(const ReadBackHash&) = delete;
  ReadBackHash& operator=(const ReadBackHash&) = delete;

  // The file now holds `bytes` bytes; the thread reads up to there.
  void written(std::uint64_t bytes);

  // Reads on to the end of the file and answers the hash and length of everything read; the
  // first open or read error instead. The path must still name the file that was read, at the
  // length read (a file put in its place, or grown or cut since, answers nothing).
  file_system::IoResult<std::optional<HashedFile>> finish();

 private:
  void run();
  // Reads up to `target` bytes, or to the end of the file when `to_end`. Without the lock.
  file_system::IoResult<void> read_to(std::uint64_t target, bool to_end);

  file_system::FileSystem& file_system_;
  const std::filesystem::path path_;

  // Touched by the reading thread only, until it has ended.
  std::unique_ptr<file_system::ReadableFile> file_;
  file_system::FileInfo opened_;
  Sha256 hash_;
  std::uint64_t read_ = 0;
  std::vector<char> block_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t written_ = 0;
  bool stopping_ = false;
  std::optional<file_system::IoError> failed_;
  std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace tray_assets
