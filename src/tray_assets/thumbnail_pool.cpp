#include "tray_assets/thumbnail_pool.h"

#include <algorithm>

namespace tray_assets {

ThumbnailPool::ThumbnailPool(std::size_t threads, std::size_t queue_max)
    : max_threads_(std::max<std::size_t>(1, threads)), queue_max_(queue_max) {}

ThumbnailPool::~ThumbnailPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool ThumbnailPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= queue_max_) return false;
    queue_.push_back(std::move(job));
    // Every idle thread may already be woken for earlier jobs: start one more while under the cap.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { run(); });
  }
  wake_.notify_one();
  return true;
}

std::size_t ThumbnailPool::threads_started() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ThumbnailPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, with nothing left to run
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace tray_assets
