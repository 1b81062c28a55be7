/*
 * Runs scheme request work on a bounded pool of worker threads and passes each request's response
 * to a sink. submit queues work under mutex_ and starts a thread when queued work would outnumber
 * idle threads; run() pops work in FIFO order; the destructor drops whatever is still queued and
 * joins every thread.
 */
#include "shell/uri_scheme.h"

#include <system_error>

namespace shell {

UriSchemeResponder::UriSchemeResponder(Sink sink)
    : state_(std::make_shared<OneShot<UriSchemeResponse>>(std::move(sink), [] {
        // The second argument builds a 500 plain-text response with an empty body.
        return UriSchemeResponse{500, {{"Content-Type", "text/plain"}}, {}};
      })) {}

bool UriSchemeResponder::respond(UriSchemeResponse response) const {
  return state_ && state_->deliver(std::move(response));
}

SchemeWorkers::SchemeWorkers(std::size_t max_threads, std::size_t max_queued, ThreadStarter starter)
    : max_threads_(max_threads == 0 ? 1 : max_threads), max_queued_(max_queued), starter_(std::move(starter)) {
  if (!starter_) starter_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

SchemeWorkers::~SchemeWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool SchemeWorkers::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= max_queued_) return false;
    // With one idle thread and nothing queued, no thread starts; with one idle and one queued, a
    // second starts, up to max_threads_.
    if (idle_ <= queue_.size() && threads_.size() < max_threads_) start_thread_locked();
    // No thread here means starting one failed, so the work is refused rather than left queued
    // with nothing to run it.
    if (threads_.empty()) return false;
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
  return true;
}

void SchemeWorkers::start_thread_locked() {
  try {
    threads_.push_back(starter_([this] { run(); }));
  } catch (const std::system_error&) {
    // Refused by the system: the threads already running take the work, if there are any.
  }
}

bool SchemeWorkers::can_run() {
  std::lock_guard lock(mutex_);
  if (threads_.empty() && !stopping_) start_thread_locked();
  return !threads_.empty();
}

std::size_t SchemeWorkers::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void SchemeWorkers::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // submit reads idle_ to decide whether to start another thread.
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    work = nullptr;  // whatever it holds is released outside the lock
    lock.lock();
  }
}

}  // namespace shell
