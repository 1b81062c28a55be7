#include "tray_assets/side_thread.h"

namespace tray_assets {

SideThread::SideThread() : thread_([this] { run(); }) {}

SideThread::~SideThread() {
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return !busy_; });
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SideThread::start(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    busy_ = true;
  }
  wake_.notify_all();
}

void SideThread::wait() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return !busy_; });
}

void SideThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || job_; });
    if (stopping_) return;
    auto job = std::move(job_);
    job_ = nullptr;
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    wake_.notify_all();
  }
}

}  // namespace tray_assets
