#pragma once
// The life of one page in a window, so that work a page queued only to answer it can be let go
// once nobody is left to take the answer.

#include <atomic>

namespace shell {

// Ends when the window's view commits another document (a reload included), when its web process
// ends, or when the window goes. Any thread.
class PageLife {
 public:
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  void end() { ended_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> ended_{false};
};

}  // namespace shell
