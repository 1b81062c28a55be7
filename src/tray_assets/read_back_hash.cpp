#include "tray_assets/read_back_hash.h"

#include <algorithm>
namespace tray_assets {
namespace {

constexpr std::size_t kBlock = 1'048'576;

}  // namespace

ReadBackHash::ReadBackHash(file_system::FileSystem& file_system, std::filesystem::path path)
    : file_system_(file_system), path_(std::move(path)), thread_([this] { run(); }) {}

ReadBackHash::~ReadBackHash() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void ReadBackHash::written(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    written_ = bytes;
  }
  wake_.notify_one();
}

void ReadBackHash::run() {
  for (;;) {
    std::uint64_t target = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || written_ > read_; });
      if (stopping_) return;
      target = written_;
    }
    auto done = read_to(target, false);
    if (!done.ok()) {
      std::lock_guard lock(mutex_);
      failed_ = done.error();
      return;
    }
    // The file ended before the bytes written to it: finish finds out what happened.
    if (read_ < target) return;
  }
}

file_system::IoResult<void> ReadBackHash::read_to(std::uint64_t target, bool to_end) {
  if (!file_) {
    // Taken before the open: a file put in its place in between is then read, but the identity
    // kept is the replaced file's, so finish refuses. Taken after, it would be the new file's
    // while the old one is read, and finish would take the old bytes for the file at the path.
    auto info = TRY(file_system_.metadata(path_));
    auto opened = TRY(file_system_.open_read(path_));
    opened_ = info;
    file_ = std::move(opened);
  }
  block_.resize(kBlock);
  while (to_end || read_ < target) {
    std::size_t want = to_end ? kBlock : static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, target - read_));
    auto got = TRY(file_->read(block_.data(), want));
    if (got == 0) break;
    hash_.update(std::string_view(block_.data(), got));
    read_ += got;
  }
  return {};
}

file_system::IoResult<std::optional<HashedFile>> ReadBackHash::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (failed_) return *failed_;
  TRY(read_to(0, true));
  auto now = TRY(file_system_.metadata(path_));
  const auto& info = now;
  if (info.type != file_system::FileType::regular || info.device != opened_.device || info.inode != opened_.inode ||
      info.size != read_)
    return std::optional<HashedFile>();
  return std::optional<HashedFile>(HashedFile{asset_id_hex(hash_.finish()), read_});
}

}  // namespace tray_assets
