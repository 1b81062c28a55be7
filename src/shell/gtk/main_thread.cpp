#include "shell/gtk/main_thread.h"

#include <glib.h>

namespace shell::gtk {

bool MainThread::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  queue_.push_back(std::move(work));
  if (!scheduled_) {
    scheduled_ = true;
    // Default priority rather than idle: posted work answers pages and must not wait behind
    // drawing.
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainThread::run_queued, this, nullptr);
  }
  return true;
}

int MainThread::run_queued(void* self) {
  static_cast<MainThread*>(self)->run_all();
  return G_SOURCE_REMOVE;
}

void MainThread::run_all() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    scheduled_ = false;
  }
  for (auto& work : batch) work();
}

void MainThread::close_and_drain() {
  {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  // Work may queue more work; the gate is closed, so this ends.
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
    }
    run_all();
  }
}

}  // namespace shell::gtk
