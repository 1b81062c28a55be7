// Streamed answers: only a few live at once, bytes read ahead bounded, a refused reader thread
// answered with an error, and a stream dropped while its read is stuck returns at once.

#include "shell/gtk/body_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace shell::gtk {
namespace {

using namespace std::chrono_literals;

// `size` bytes of a pattern, counting how far ahead of the consumer the readers got.
struct Counters {
  std::atomic<std::uint64_t> read{0};
  std::atomic<std::uint64_t> taken{0};
  std::atomic<std::uint64_t> peak_ahead{0};
  std::atomic<int> open_sources{0};
  std::atomic<int> peak_open{0};
};

class PatternSource final : public ResponseBodyStream {
 public:
  PatternSource(std::size_t size, Counters& counters) : left_(size), counters_(counters) {
    int open = ++counters_.open_sources;
    int peak = counters_.peak_open.load();
    while (open > peak && !counters_.peak_open.compare_exchange_weak(peak, open)) {
    }
  }
  ~PatternSource() override { --counters_.open_sources; }
  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, left_);
    std::fill(buffer, buffer + n, 'p');
    left_ -= n;
    std::uint64_t ahead = (counters_.read += n) - counters_.taken.load();
    std::uint64_t peak = counters_.peak_ahead.load();
    while (ahead > peak && !counters_.peak_ahead.compare_exchange_weak(peak, ahead)) {
    }
    return n;
  }

 private:
  std::size_t left_;
  Counters& counters_;
};

// Runs the default main context until `done` or a deadline.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(200us);
  }
  return true;
}

// Takes every byte of `stream` the way the web view does: non-blocking reads on the main thread.
std::uint64_t take_all(GInputStream* stream, Counters& counters) {
  std::uint64_t total = 0;
  char buffer[8192];
  for (;;) {
    GError* error = nullptr;
    gssize got = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), buffer, sizeof buffer,
                                                          nullptr, &error);
    if (got == 0) return total;
    if (got > 0) {
      total += static_cast<std::uint64_t>(got);
      counters.taken += static_cast<std::uint64_t>(got);
      continue;
    }
    bool would_block = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
    g_error_free(error);
    if (!would_block) return total;
    std::this_thread::sleep_for(100us);
  }
}

TEST(BodyStreams, ManyAnswersShareAFewSlotsAndBoundedReadAhead) {
  BodyStreamLimits limits;
  limits.live_streams = 4;
  limits.waiting_streams = 100;
  limits.buffer_bytes = 64 * 1024;
  limits.block_bytes = 16 * 1024;
  limits.reader_threads = 2;
  auto streams = std::make_shared<BodyStreams>(limits);
  Counters counters;
  constexpr int kAnswers = 60;
  constexpr std::size_t kSize = 300'000;

  std::vector<GInputStream*> started;
  int refused = 0;
  for (int i = 0; i < kAnswers; ++i)
    streams->admit(std::make_shared<PatternSource>(kSize, counters),
                   [&started](GInputStream* stream) { started.push_back(stream); }, [&refused] { ++refused; });
  EXPECT_EQ(started.size(), 4u);
  EXPECT_EQ(streams->waiting(), static_cast<std::size_t>(kAnswers - 4));

  std::size_t finished = 0;
  ASSERT_TRUE(spin_until([&] {
    while (finished < started.size()) {
      EXPECT_EQ(take_all(started[finished], counters), kSize);
      g_object_unref(started[finished]);
      ++finished;
    }
    EXPECT_LE(streams->live(), limits.live_streams);
    return finished == kAnswers;
  }));
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(counters.taken.load(), std::uint64_t{kAnswers} * kSize);
  EXPECT_LE(streams->reader_thread_count(), limits.reader_threads);
  // Never more than the live streams' buffers ahead of the consumer (give or take the piece the
  // consumer holds between taking it and counting it).
  EXPECT_LE(counters.peak_ahead.load(), limits.live_streams * limits.buffer_bytes + 8192);
  EXPECT_TRUE(spin_until([&] { return streams->live() == 0 && counters.open_sources.load() == 0; }));
}

TEST(BodyStreams, PastTheWaitingCapAnswersAreRefused) {
  BodyStreamLimits limits;
  limits.live_streams = 2;
  limits.waiting_streams = 3;
  auto streams = std::make_shared<BodyStreams>(limits);
  Counters counters;
  std::vector<GInputStream*> started;
  int refused = 0;
  for (int i = 0; i < 10; ++i)
    streams->admit(std::make_shared<PatternSource>(10, counters),
                   [&started](GInputStream* stream) { started.push_back(stream); }, [&refused] { ++refused; });
  EXPECT_EQ(started.size(), 2u);
  EXPECT_EQ(streams->waiting(), 3u);
  EXPECT_EQ(refused, 5);
  std::size_t finished = 0;
  ASSERT_TRUE(spin_until([&] {
    for (; finished < started.size(); ++finished) {
      take_all(started[finished], counters);
      g_object_unref(started[finished]);
    }
    return finished == 5;
  }));
}

TEST(BodyStreams, NoReaderThreadMeansAnErrorAnswer) {
  auto streams = std::make_shared<BodyStreams>(BodyStreamLimits{}, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  Counters counters;
  int started = 0;
  int refused = 0;
  for (int i = 0; i < 3; ++i)
    streams->admit(std::make_shared<PatternSource>(10, counters), [&started](GInputStream* stream) {
      ++started;
      g_object_unref(stream);
    }, [&refused] { ++refused; });
  EXPECT_EQ(started, 0);
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(streams->live(), 0u);
}

// A read that never comes back (storage gone away).
class StuckSource final : public ResponseBodyStream {
 public:
  explicit StuckSource(std::shared_future<void> release) : release_(std::move(release)) {}
  std::optional<std::size_t> read(char*, std::size_t) override {
    entered.set_value();
    release_.wait();
    return std::nullopt;
  }
  std::promise<void> entered;

 private:
  std::shared_future<void> release_;
};

TEST(BodyStreams, DroppingAStreamNeverWaitsForAStuckRead) {
  auto streams = std::make_shared<BodyStreams>();
  std::promise<void> release;
  auto source = std::make_shared<StuckSource>(release.get_future().share());
  auto entered = source->entered.get_future();
  GInputStream* stream = nullptr;
  streams->admit(source, [&stream](GInputStream* made) { stream = made; }, [] {});
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(entered.wait_for(5s), std::future_status::ready);
  source.reset();

  auto before = std::chrono::steady_clock::now();
  g_object_unref(stream);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  // Its slot is free for the next answer although the read is still in hand.
  EXPECT_EQ(streams->live(), 0u);
  release.set_value();
}

// While the process is over its budget the readers only trickle; back under it they run freely.
TEST(BodyStreams, ReadersHoldBackWhileTheProcessIsOverItsBudget) {
  auto resident = std::make_shared<std::atomic<std::uint64_t>>(1000);
  BodyStreamLimits limits;
  limits.memory_budget_bytes = 100;
  limits.block_bytes = 1024;
  limits.trickle = 50ms;
  limits.resident_bytes = [resident] { return resident->load(); };
  auto streams = std::make_shared<BodyStreams>(limits);
  Counters counters;
  auto read_one = [&](std::size_t size) {
    GInputStream* stream = nullptr;
    streams->admit(std::make_shared<PatternSource>(size, counters), [&stream](GInputStream* made) { stream = made; },
                   [] {});
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(take_all(stream, counters), size);
    g_object_unref(stream);
    return std::chrono::steady_clock::now() - before;
  };
  // The baseline is taken as the first stream begins; then the process grows past the budget.
  GInputStream* first = nullptr;
  streams->admit(std::make_shared<PatternSource>(1, counters), [&first](GInputStream* made) { first = made; }, [] {});
  *resident = 1000 + 101;
  EXPECT_GE(read_one(8 * 1024), 300ms);  // eight blocks, at least seven of them held back
  *resident = 1000 + 100;
  EXPECT_LT(read_one(64 * 1024), 300ms);
  take_all(first, counters);
  g_object_unref(first);
}

}  // namespace
}  // namespace shell::gtk
