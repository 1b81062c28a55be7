#pragma once
// A fixed number of threads that run queued jobs: the thumbnails of a drop are made side by side,
// never on more threads than the cap (each holds a decoded image).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tray_assets {

class ThumbnailPool {
 public:
  static constexpr std::size_t kThreads = 4;
  static constexpr std::size_t kQueueMax = 256;

  explicit ThumbnailPool(std::size_t threads = kThreads, std::size_t queue_max = kQueueMax);
  ~ThumbnailPool();  // runs what is queued, then ends the threads
  ThumbnailPool(const ThumbnailPool&) = delete;
  ThumbnailPool& operator=(const ThumbnailPool&) = delete;

  // Queues `job`; false when the queue is full (the job is then not run). A thread is started
  // for it when none is idle and fewer than the cap run.
  bool submit(std::function<void()> job);
  std::size_t threads_started();

 private:
  void run();

  const std::size_t max_threads_;
  const std::size_t queue_max_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tray_assets
