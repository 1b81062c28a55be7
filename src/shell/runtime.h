#pragma once
// The asynchronous task runtime: a fixed set of task workers, a separate blocking pool that
// grows on demand, and one-shot timers.
//
// Our own small pool rather than a library: commands need only "start a task", "run this file
// work off the task threads" and "call this later", and every task answers through a responder,
// so nothing ever awaits a future; a pool of plain threads gives exactly that with no extra
// dependency.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class ThreadPool {
 public:
  // `min_threads` start at once; more start (up to `max_threads`) when work waits and none is idle.
  ThreadPool(std::size_t min_threads, std::size_t max_threads);
  ~ThreadPool();  // finishes queued work, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(std::function<void()> work);
  bool is_pool_thread() const;

 private:
  void worker();

  std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> thread_ids_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts `task` on a task worker; nothing can wait for or cancel it.
  void spawn(std::function<void()> task);
  // Runs `work` on the blocking pool, never on a task worker.
  void spawn_blocking(std::function<void()> work);
  // Runs `task` on a task worker once `delay` has passed.
  void after(std::chrono::milliseconds delay, std::function<void()> task);

  bool on_task_thread() const { return tasks_.is_pool_thread(); }
  bool on_blocking_thread() const { return blocking_.is_pool_thread(); }

 private:
  void timer_loop();

  // The blocking pool outlives the task workers: a task may still hand work to it while the
  // workers are being joined.
  ThreadPool blocking_;
  ThreadPool tasks_;
  struct Timer {
    std::chrono::steady_clock::time_point due;
    std::function<void()> task;
  };
  std::mutex timer_mutex_;
  std::condition_variable timer_wake_;
  std::vector<Timer> timers_;
  bool timers_stopping_ = false;
  std::thread timer_thread_;
};

// Starts `work` on a detached thread of its own, for the program's own threads (watchdogs,
// delayed requests). A thread that cannot be started ends the process with the message
// "failed to spawn thread": the program does not run without them.
void spawn_detached_thread(std::function<void()> work);

}  // namespace shell
