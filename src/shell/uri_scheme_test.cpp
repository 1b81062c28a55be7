// The workers behind scheme answers: bounded threads and queue, and a refused thread that costs an
// answer, never the process.

#include "shell/uri_scheme.h"

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>

#include <gtest/gtest.h>

namespace shell {
namespace {

// Work that waits until the test lets it go.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::function<void()> work(std::atomic<int>& ran) {
    return [this, &ran] {
      opened.wait();
      ++ran;
    };
  }
};

TEST(SchemeWorkers, ThreadsAndQueueStayBounded) {
  Gate gate;
  std::atomic<int> ran{0};
  int accepted = 0;
  {
    SchemeWorkers workers(3, 10);
    for (int i = 0; i < 2000; ++i) accepted += workers.submit(gate.work(ran)) ? 1 : 0;
    EXPECT_EQ(workers.thread_count(), 3u);
    // Three in hand (once each thread has picked one up) and ten queued; the rest refused.
    EXPECT_GE(accepted, 10);
    EXPECT_LE(accepted, 13);
    gate.open.set_value();
    while (ran.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(ran.load(), 10);
}

TEST(SchemeWorkers, RefusedThreadsAreNeverFatal) {
  struct Case {
    int allowed;  // threads the system lets start
    bool takes_work;
    std::size_t threads;
  };
  for (const Case c : {Case{0, false, 0}, Case{1, true, 1}, Case{2, true, 2}}) {
    auto started = std::make_shared<int>(0);
    SchemeWorkers workers(4, 100, [started, allowed = c.allowed](std::function<void()> body) {
      if (*started >= allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++*started;
      return std::thread(std::move(body));
    });
    Gate gate;
    std::atomic<int> ran{0};
    bool taken = true;
    for (int i = 0; i < 8; ++i) taken = workers.submit(gate.work(ran)) && taken;
    EXPECT_EQ(taken, c.takes_work) << c.allowed;
    EXPECT_EQ(workers.can_run(), c.takes_work) << c.allowed;
    EXPECT_EQ(workers.thread_count(), c.threads) << c.allowed;
    gate.open.set_value();
    if (c.takes_work)
      while (ran.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace
}  // namespace shell
