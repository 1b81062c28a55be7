#include "shell/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace shell {

ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads)
    : max_threads_(std::max(min_threads, max_threads)) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < min_threads; ++i) {
    threads_.emplace_back([this] { worker(); });
    thread_ids_.push_back(threads_.back().get_id());
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void ThreadPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
      // A thread the system refuses is not fatal: the work waits for a running worker, and the
      // next submit tries again.
      try {
        threads_.emplace_back([this] { worker(); });
        thread_ids_.push_back(threads_.back().get_id());
      } catch (const std::system_error&) {
      }
    }
  }
  wake_.notify_one();
}

bool ThreadPool::is_pool_thread() const {
  std::lock_guard lock(mutex_);
  return std::find(thread_ids_.begin(), thread_ids_.end(), std::this_thread::get_id()) != thread_ids_.end();
}

void ThreadPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    // What the work held goes away before the lock is taken again: letting it go may hand more
    // work to this pool.
    work = nullptr;
    lock.lock();
  }
}

namespace {
std::size_t task_worker_count() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}
}  // namespace

Runtime::Runtime()
    : blocking_(0, 64),
      tasks_(task_worker_count(), task_worker_count()),
      timer_thread_([this] { timer_loop(); }) {}

Runtime::~Runtime() {
  {
    std::lock_guard lock(timer_mutex_);
    timers_stopping_ = true;
  }
  timer_wake_.notify_all();
  timer_thread_.join();
}

void Runtime::spawn(std::function<void()> task) { tasks_.submit(std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> work) { blocking_.submit(std::move(work)); }

void Runtime::after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(timer_mutex_);
    timers_.push_back(Timer{std::chrono::steady_clock::now() + delay, std::move(task)});
  }
  timer_wake_.notify_all();
}

void Runtime::timer_loop() {
  std::unique_lock lock(timer_mutex_);
  while (!timers_stopping_) {
    if (timers_.empty()) {
      timer_wake_.wait(lock);
      continue;
    }
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (next->due > std::chrono::steady_clock::now()) {
      timer_wake_.wait_until(lock, next->due);
      continue;
    }
    auto task = std::move(next->task);
    timers_.erase(next);
    tasks_.submit(std::move(task));
  }
}

void spawn_detached_thread(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace shell
