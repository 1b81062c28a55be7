#include "tray_assets/thumbnail_pool.h"

#include <algorithm>
#include <system_error>

namespace tray_assets {

ThumbnailPool::ThumbnailPool(std::size_t threads, std::size_t queue_max, ThreadStarter start_thread)
    : max_threads_(std::max<std::size_t>(1, threads)), start_thread_(std::move(start_thread)), queue_max_(queue_max) {}

std::thread ThumbnailPool::start_std_thread(std::function<void()> run) { return std::thread(std::move(run)); }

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
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
      try {
        threads_.push_back(start_thread_([this] { run(); }));
      } catch (const std::system_error&) {
        // The threads already running take the job in turn; with none, nothing ever would.
        if (threads_.empty()) {
          queue_.pop_back();
          return false;
        }
      }
    }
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
