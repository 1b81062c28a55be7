#pragma once
// Work handed to the GTK main thread. GTK and WebKit may only be called there, so every call that
// arrives on another thread goes through here.

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "base/result.h"

namespace shell::gtk {

class MainThread {
 public:
  MainThread() : id_(std::this_thread::get_id()) {}

  bool is_current() const { return std::this_thread::get_id() == id_; }

  // Queues `work` on the main loop; false once the loop has ended for good.
  bool post(std::function<void()> work);

  // Main thread, once the loop has ended: refuses all later work and runs what is queued, so
  // callers waiting for it are released.
  void close_and_drain();

  // Runs `work` on the main thread and waits for its result; at once when already there.
  template <typename T>
  base::Result<T> call(std::function<base::Result<T>()> work) {
    if (is_current()) return work();
    auto promise = std::make_shared<std::promise<base::Result<T>>>();
    auto future = promise->get_future();
    if (!post([promise, work = std::move(work)] { promise->set_value(work()); })) {
      return base::make_error("the event loop has ended");
    }
    return future.get();
  }

 private:
  static int run_queued(void* self);
  void run_all();

  std::thread::id id_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
  bool open_ = true;
};

}  // namespace shell::gtk
