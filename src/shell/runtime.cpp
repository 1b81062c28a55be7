/*
 * Runs work on thread pools and timers. Each ThreadPool keeps its queue, thread list and counters
 * in a shared State that every worker also holds, so a worker can outlive the pool object. A pool
 * starts its minimum threads at once and adds more on submit, up to its maximum. Runtime owns a
 * growing pool for blocking work, a fixed-size pool for tasks, and one timer thread that hands due
 * timers to the task pool.
 */
#include "shell/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace shell {

// Raising max_threads to at least min_threads keeps the eager workers within the cap. start_worker
// expects the mutex held, and failing to start any of the minimum aborts.
ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads) : state_(std::make_shared<State>()) {
  state_->max_threads = std::max(min_threads, max_threads);
  std::lock_guard lock(state_->mutex);
  for (std::size_t i = 0; i < min_threads; ++i) {
    if (!start_worker(state_)) {
      std::fputs("failed to spawn thread\n", stderr);
      std::abort();
    }
  }
}

// Threads are swapped out under the lock and joined without it, because workers need the lock to
// see stopping. A worker returns only once the queue is empty, so work already queued still runs
// before the joins finish.
ThreadPool::~ThreadPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    threads.swap(state_->threads);
  }
  state_->wake.notify_all();
  for (auto& thread : threads) {
    // Joining the calling thread itself would throw; its detached worker keeps the shared State
    // alive through its own copy.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // this worker returns to its loop, finds the pool stopping and ends
    } else {
      thread.join();
    }
  }
}

// The new thread's worker blocks on the mutex until the caller releases it, so recording its id
// here comes first.
bool ThreadPool::start_worker(const std::shared_ptr<State>& state) {
  try {
    state->threads.emplace_back([state] { worker(state); });
  } catch (const std::system_error&) {
    return false;
  }
  state->thread_ids.push_back(state->threads.back().get_id());
  return true;
}

void ThreadPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(work));
    // A thread the system refuses is not fatal: the work waits for a running worker, and the
    // next submit tries again.
    if (!state_->stopping && state_->idle < state_->queue.size() && state_->threads.size() < state_->max_threads) {
      (void)start_worker(state_);
    }
  }
  state_->wake.notify_one();
}

bool ThreadPool::is_pool_thread() const {
  std::lock_guard lock(state_->mutex);
  return std::find(state_->thread_ids.begin(), state_->thread_ids.end(), std::this_thread::get_id()) !=
         state_->thread_ids.end();
}

void ThreadPool::worker(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    // Counting idle workers around the wait is what lets submit decide whether a new thread is
    // needed.
    ++state->idle;
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    --state->idle;
    if (state->queue.empty()) return;  // stopping, and nothing left to run
    auto work = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    work();
    // What the work held goes away before the lock is taken again: letting it go may hand more
    // work to this pool, or end the pool itself.
    work = nullptr;
    lock.lock();
  }
}

namespace {
std::size_t task_worker_count() {
  // hardware_concurrency may report 0, which becomes 2; 16 becomes 8.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}
}  // namespace

Runtime::Runtime()
    : blocking_(0, 64),
      tasks_(task_worker_count(), task_worker_count()),
      timer_thread_([this] { timer_loop(); }) {}

// Setting the flag under the timer mutex keeps the loop from missing it between its check and its
// wait.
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
  // Waking the loop lets it wait again for the new earliest due time if this timer comes sooner.
  timer_wake_.notify_all();
}

// Timers are kept unsorted and the earliest is found anew on every pass. On stop the loop exits
// with any timers not yet due left unrun.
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
    // The task runs on the task pool, not here, so a slow task does not hold back later timers.
    tasks_.submit(std::move(task));
  }
}

// The thread is not tracked by anything; failing to create it aborts the process.
void spawn_detached_thread(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace shell
