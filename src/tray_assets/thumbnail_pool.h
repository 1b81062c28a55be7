#pragma once
// Up to a cap of threads (`kThreads` unless the maker says otherwise) that run queued jobs, each
// started when a job waits and no idle thread is left for it, and kept until the pool ends: the
// thumbnails of a drop are made side by side, never on more threads than the cap (each holds a
// decoded image).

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
  // Starts a thread running its argument; throws std::system_error when the system refuses one.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  explicit ThumbnailPool(std::size_t threads = kThreads, std::size_t queue_max = kQueueMax,
                         ThreadStarter start_thread = start_std_thread);
  ~ThumbnailPool();  // runs what is queued, then ends the threads
  ThumbnailPool(const ThumbnailPool&) = delete;
  ThumbnailPool& operator=(const ThumbnailPool&) = delete;

  // Queues `job`; false when the queue is full, or when no thread runs and the system refuses
  // one (the job is then not run). A thread is started for it when none is idle and fewer than
  // the cap run; a refused thread is tried again at the next submit.
  bool submit(std::function<void()> job);
  std::size_t threads_started();

 private:
  static std::thread start_std_thread(std::function<void()> run);
  void run();

  const std::size_t max_threads_;
  const ThreadStarter start_thread_;
  const std::size_t queue_max_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tray_assets
