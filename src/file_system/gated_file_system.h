/*
 * Wraps another file system and forwards every call to it unchanged, except that one sync_dir can
 * be made to stop and wait. A test calls shut() to arm the gate, then starts the work that will
 * sync a folder, and calls wait_until_held() to learn that the sync has reached the gate. It then
 * checks what else proceeds or waits meanwhile, and calls open() to let the sync go on to the
 * wrapped file system. The three test calls and sync_dir share one mutex and one condition
 * variable.
 */
#pragma once
// For tests: a file system over another that holds one folder sync until the test lets it go,
// like storage that takes its time, so a test can see which commands wait for a sync.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "file_system/file_system.h"

namespace file_system {

class GatedFileSystem final : public FileSystem {
 public:
  explicit GatedFileSystem(FileSystem& inner) : inner_(inner) {}
  // The next folder sync waits until open(); the others pass.
  void shut() {
    std::lock_guard lock(mutex_);
    // armed_ is used up by the first sync_dir after this, so one shut() holds one sync; shut_ is
    // what keeps that sync waiting.
    armed_ = true;
    shut_ = true;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      shut_ = false;
    }
    // Notifies after the lock is released, and a held sync_dir then rechecks shut_ and goes on. If
    // open() comes before any sync arrives, the armed sync still marks itself held but passes at
    // once.
    changed_.notify_all();
  }
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    // held_ is set by sync_dir and never cleared, so once a sync has been held this returns at
    // once.
    changed_.wait(lock, [this] { return held_; });
  }

  IoResult<void> sync_dir(const std::filesystem::path& p) override {
    {
      std::unique_lock lock(mutex_);
      if (armed_) {
        armed_ = false;
        held_ = true;
        // Wakes wait_until_held(). The wait below releases the mutex, so open() can take it while
        // this thread sleeps.
        changed_.notify_all();
        changed_.wait(lock, [this] { return !shut_; });
      }
    }
    // Runs outside the lock, so a slow inner sync does not block shut(), open() or another
    // sync_dir.
    return inner_.sync_dir(p);
  }
  IoResult<void> create_dir(const std::filesystem::path& p) override { return inner_.create_dir(p); }
  IoResult<std::unique_ptr<WritableFile>> create_file(const std::filesystem::path& p) override {
    return inner_.create_file(p);
  }
  IoResult<std::unique_ptr<WritableFile>> create_new_file(const std::filesystem::path& p) override {
    return inner_.create_new_file(p);
  }
  IoResult<std::unique_ptr<WritableFile>> open_append(const std::filesystem::path& p) override {
    return inner_.open_append(p);
  }
  IoResult<void> sync_file(const std::filesystem::path& p) override { return inner_.sync_file(p); }
  IoResult<void> rename(const std::filesystem::path& a, const std::filesystem::path& b) override { return inner_.rename(a, b); }
  IoResult<void> rename_no_replace(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return inner_.rename_no_replace(a, b);
  }
  IoResult<void> remove_file(const std::filesystem::path& p) override { return inner_.remove_file(p); }
  IoResult<void> remove_dir(const std::filesystem::path& p) override { return inner_.remove_dir(p); }
  IoResult<std::string> read_file(const std::filesystem::path& p) override { return inner_.read_file(p); }
  IoResult<std::vector<std::string>> list_dir(const std::filesystem::path& p) override { return inner_.list_dir(p); }
  bool exists(const std::filesystem::path& p) override { return inner_.exists(p); }
  IoResult<FileInfo> metadata(const std::filesystem::path& p) override { return inner_.metadata(p); }
  IoResult<std::unique_ptr<ReadableFile>> open_read(const std::filesystem::path& p) override {
    return inner_.open_read(p);
  }
  IoResult<std::uint64_t> free_space(const std::filesystem::path& p) override { return inner_.free_space(p); }

 private:
  // Not owned; the wrapped file system must outlive this wrapper.
  FileSystem& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool shut_ = false;
  bool held_ = false;
};

}  // namespace file_system
