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
  // Finishes queued work, then joins. Called on one of its own threads (the work it ran held the
  // last reference to the pool's owner), it joins the others and lets its own thread end by itself.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(std::function<void()> work);
  bool is_pool_thread() const;

 private:
  // Shared with the workers, so a worker whose work ended the pool still has it to finish with.
  struct State {
    std::size_t max_threads = 0;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> thread_ids;
    std::size_t idle = 0;
    bool stopping = false;
  };
  // Starts a worker; the caller holds the state's lock. False when the system refuses a thread.
  static bool start_worker(const std::shared_ptr<State>& state);
  static void worker(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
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
