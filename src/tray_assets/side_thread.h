#pragma once
// A thread that runs one job at a time beside its owner's thread, for work the owner overlaps
// with its own and then waits for (an upload hashes a chunk on it while writing that chunk).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tray_assets {

class SideThread {
 public:
  SideThread();
  ~SideThread();  // waits for the job in hand, then ends the thread
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Starts `job`; the one before must have been waited for.
  void start(std::function<void()> job);
  // Returns once the job started last has run.
  void wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace tray_assets
