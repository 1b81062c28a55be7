#pragma once
// The life of one page in a window, so that work a page queued only to answer it can be let go
// once nobody is left to take the answer.

#include <atomic>
#include <cstdint>

namespace shell {

// Ends when the window's view commits another document (a reload included), when its web process
// ends, or when the window goes. Any thread.
class PageLife {
 public:
  PageLife() : serial_(next_serial().fetch_add(1, std::memory_order_relaxed)) {}
  PageLife(const PageLife&) = delete;
  PageLife& operator=(const PageLife&) = delete;

  bool ended() const { return ended_.load(std::memory_order_acquire); }
  void end() { ended_.store(true, std::memory_order_release); }
  // Unique among the pages of this process: names the page in records that outlive it.
  std::uint64_t serial() const { return serial_; }

 private:
  static std::atomic<std::uint64_t>& next_serial() {
    static std::atomic<std::uint64_t> next{1};
    return next;
  }
  std::atomic<bool> ended_{false};
  const std::uint64_t serial_;
};

}  // namespace shell
