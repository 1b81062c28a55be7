// Streamed answers: only a few live at once, small bodies never held up by large ones, the latest
// answer first and the oldest refused from a full queue, bytes read ahead small until the web view
// takes them and bounded per stream and across streams, a page's streams held back while its
// process has not answered a ping for what the web view took, a refused reader thread answered
// with an error, and a stream dropped while its read is stuck returns at once.

#include "shell/gtk/body_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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
  limits.waiting_small_streams = 100;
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
    streams->admit(std::make_shared<PatternSource>(kSize, counters), kSize, nullptr, nullptr,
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

TEST(BodyStreams, NoReaderThreadMeansAnErrorAnswer) {
  auto streams = std::make_shared<BodyStreams>(BodyStreamLimits{}, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  Counters counters;
  int started = 0;
  int refused = 0;
  for (int i = 0; i < 3; ++i)
    streams->admit(std::make_shared<PatternSource>(10, counters), 10, nullptr, nullptr, [&started](GInputStream* stream) {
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
  streams->admit(source, 1, nullptr, nullptr, [&stream](GInputStream* made) { stream = made; }, [] {});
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

// Runs the reader (one thread) until no read is queued: two rounds in a row in which a marker
// job, queued behind every read, finds no new byte read.
void settle(BodyStreams& streams, Counters& counters) {
  for (int quiet = 0; quiet < 2;) {
    auto before = counters.read.load();
    std::promise<void> reached;
    ASSERT_TRUE(streams.readers().submit([&reached] { reached.set_value(); }));
    reached.get_future().wait();
    quiet = counters.read.load() == before ? quiet + 1 : 0;
  }
}

gssize take_some(GInputStream* stream, Counters& counters, std::size_t count) {
  std::vector<char> buffer(count);
  gssize got = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), buffer.data(), count,
                                                        nullptr, nullptr);
  if (got > 0) counters.taken += static_cast<std::uint64_t>(got);
  return got;
}

// Answers admitted by name, with the streams of those started.
struct Admitted {
  std::vector<GInputStream*> started;
  std::vector<std::string> order;  // names, in the order they started
  std::vector<std::string> refused;
};

void admit_named(BodyStreams& streams, Admitted& admitted, Counters& counters, const std::string& name,
                 std::size_t length, std::shared_ptr<const PageLife> page = nullptr) {
  streams.admit(
      std::make_shared<PatternSource>(length, counters), length, nullptr, std::move(page),
      [&admitted, name](GInputStream* stream) {
        admitted.started.push_back(stream);
        admitted.order.push_back(name);
      },
      [&admitted, name] { admitted.refused.push_back(name); });
}

// Takes every byte of the `index`th started stream and drops it, then runs the main loop until the
// answers it let through have started.
void finish_started(Admitted& admitted, std::size_t index, Counters& counters, std::size_t expect_started) {
  take_all(admitted.started[index], counters);
  g_object_unref(admitted.started[index]);
  ASSERT_TRUE(spin_until([&] { return admitted.started.size() >= expect_started; }));
  // Nothing else is let through meanwhile.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(admitted.started.size(), expect_started);
}

// Finishes every started stream in turn until `count` have started and ended.
void finish_all(Admitted& admitted, Counters& counters, std::size_t count, std::size_t from = 0) {
  ASSERT_TRUE(spin_until([&] {
    for (; from < admitted.started.size(); ++from) {
      take_all(admitted.started[from], counters);
      g_object_unref(admitted.started[from]);
    }
    return from == count;
  }));
}

// Twelve large pictures asked for at once leave slots for thumbnails, and a waiting thumbnail goes
// ahead of a large body that asked before it. In each lane the answer asked for last goes first:
// the web view loads on what its page no longer shows.
TEST(BodyStreams, SmallBodiesGoFirstAndTheLatestAnswerFirst) {
  BodyStreamLimits limits;
  limits.live_streams = 3;
  limits.large_streams = 2;
  limits.small_body_bytes = 1000;
  auto streams = std::make_shared<BodyStreams>(limits);
  Counters counters;
  Admitted admitted;
  for (int i = 0; i < 4; ++i) admit_named(*streams, admitted, counters, "large " + std::to_string(i), 5000);
  EXPECT_EQ(admitted.order, (std::vector<std::string>{"large 0", "large 1"}));
  admit_named(*streams, admitted, counters, "small 0", 500);
  EXPECT_EQ(admitted.order.back(), "small 0");  // at once, past the two large ones waiting
  admit_named(*streams, admitted, counters, "small 1", 500);
  EXPECT_EQ(streams->live(), 3u);
  EXPECT_EQ(streams->waiting(), 3u);

  // A large one ends: its slot goes to the waiting small one, not to the large ones before it.
  finish_started(admitted, 0, counters, 4);
  EXPECT_EQ(admitted.order.back(), "small 1");
  // A small one ends: a large one may start again, two large at most, the latest first.
  finish_started(admitted, 2, counters, 5);
  EXPECT_EQ(admitted.order.back(), "large 3");
  for (std::size_t index : {1, 3, 4}) {
    take_all(admitted.started[index], counters);
    g_object_unref(admitted.started[index]);
  }
  finish_all(admitted, counters, 6, 5);
  EXPECT_EQ(admitted.order.back(), "large 2");
  EXPECT_TRUE(admitted.refused.empty());
  EXPECT_TRUE(spin_until([&] { return streams->live() == 0; }));
}

// Each lane holds a number of waiting answers of its own; past it the one that has waited longest
// there (the least likely still shown) is refused.
TEST(BodyStreams, AFullLaneRefusesTheAnswerThatWaitedLongest) {
  struct Case {
    const char* name;
    std::size_t waiting_small, waiting_large;
    std::vector<std::pair<std::string, std::size_t>> asked;  // above 100 bytes is large
    std::vector<std::string> refused, order;
  };
  const Case cases[] = {
      {"small lane", 2, 2, {{"s0", 10}, {"s1", 10}, {"s2", 10}, {"s3", 10}}, {"s1"}, {"s0", "s3", "s2"}},
      {"lanes apart", 2, 1,
       {{"L0", 500}, {"L1", 500}, {"L2", 500}, {"s0", 10}, {"s1", 10}, {"s2", 10}},
       {"L1", "s0"},
       {"L0", "s2", "s1", "L2"}},
      {"no waiting", 0, 0, {{"s0", 10}, {"s1", 10}}, {"s1"}, {"s0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BodyStreamLimits limits;
    limits.live_streams = 1;
    limits.small_body_bytes = 100;
    limits.waiting_small_streams = c.waiting_small;
    limits.waiting_large_streams = c.waiting_large;
    auto streams = std::make_shared<BodyStreams>(limits);
    Counters counters;
    Admitted admitted;
    for (const auto& [name, length] : c.asked) admit_named(*streams, admitted, counters, name, length);
    EXPECT_EQ(admitted.refused, c.refused);
    finish_all(admitted, counters, c.order.size());
    EXPECT_EQ(admitted.order, c.order);
    EXPECT_EQ(streams->waiting(), 0u);
  }
}

// Answers still waiting for a slot when their page goes (a reload, the window closed) are answered
// at once without a stream and take no slot: the new page's images start as soon as a slot frees,
// and only the streams already open finish first.
TEST(BodyStreams, AnswersOfAPageThatHasGoneAreNeverOpened) {
  BodyStreamLimits limits;
  limits.live_streams = 2;
  limits.large_streams = 1;
  limits.small_body_bytes = 100;
  auto streams = std::make_shared<BodyStreams>(limits);
  Counters counters;
  Admitted admitted;
  auto old_page = std::make_shared<PageLife>();
  auto new_page = std::make_shared<PageLife>();
  for (int i = 0; i < 3; ++i) admit_named(*streams, admitted, counters, "old large " + std::to_string(i), 500, old_page);
  for (int i = 0; i < 3; ++i) admit_named(*streams, admitted, counters, "old small " + std::to_string(i), 10, old_page);
  EXPECT_EQ(admitted.order, (std::vector<std::string>{"old large 0", "old small 0"}));
  EXPECT_EQ(streams->waiting(), 4u);

  old_page->end();
  admit_named(*streams, admitted, counters, "new large", 500, new_page);
  admit_named(*streams, admitted, counters, "new small", 10, new_page);
  admit_named(*streams, admitted, counters, "late old small", 10, old_page);
  EXPECT_EQ(admitted.refused,
            (std::vector<std::string>{"old large 1", "old large 2", "old small 1", "old small 2", "late old small"}));
  EXPECT_EQ(streams->waiting(), 2u);
  finish_all(admitted, counters, 4);
  EXPECT_EQ(admitted.order, (std::vector<std::string>{"old large 0", "old small 0", "new small", "new large"}));
  EXPECT_EQ(admitted.refused.size(), 5u);
  EXPECT_TRUE(spin_until([&] { return streams->live() == 0 && streams->waiting() == 0; }));
}

// An answer the web view has taken nothing of has read one small block: one it drops unread (a
// load stopped while it waited for its slot) costs little. As the web view takes, the reader gets
// ahead by up to twice as much.
TEST(BodyStreams, ReadAheadGrowsWithWhatTheWebViewTakes) {
  BodyStreamLimits limits;
  limits.reader_threads = 1;
  auto streams = std::make_shared<BodyStreams>(limits);
  Counters counters;
  constexpr std::size_t kSize = 1 << 20;
  GInputStream* stream = nullptr;
  streams->admit(std::make_shared<PatternSource>(kSize, counters), kSize, nullptr, nullptr,
                 [&stream](GInputStream* made) { stream = made; }, [] {});
  settle(*streams, counters);
  EXPECT_EQ(counters.read.load(), limits.first_block_bytes);
  while (counters.taken.load() < kSize) {
    ASSERT_GT(take_some(stream, counters, 8192), 0);
    settle(*streams, counters);
    std::uint64_t taken = counters.taken.load();
    EXPECT_LE(counters.read.load() - taken, std::max<std::uint64_t>(limits.first_block_bytes, 2 * taken));
    EXPECT_LE(counters.read.load() - taken, limits.buffer_bytes);
  }
  g_object_unref(stream);
}

// A load the page gave up drops its stream part way: the reader stops, the file closes, and the
// slot and the read-ahead it held are free again.
TEST(BodyStreams, ADroppedStreamStopsReading) {
  BodyStreamLimits limits;
  limits.live_streams = 1;
  limits.reader_threads = 1;
  auto streams = std::make_shared<BodyStreams>(limits);
  Counters counters;
  Admitted admitted;
  constexpr std::size_t kSize = 8 << 20;
  admit_named(*streams, admitted, counters, "given up", kSize);
  admit_named(*streams, admitted, counters, "next", 10);
  ASSERT_EQ(admitted.order, (std::vector<std::string>{"given up"}));
  for (int i = 0; i < 8; ++i) {
    settle(*streams, counters);
    ASSERT_GT(take_some(admitted.started[0], counters, 8192), 0);
  }
  settle(*streams, counters);
  const std::uint64_t read = counters.read.load();
  EXPECT_LE(read, 64u * 1024 + limits.buffer_bytes);

  g_object_unref(admitted.started[0]);
  settle(*streams, counters);
  EXPECT_EQ(counters.read.load(), read);
  EXPECT_TRUE(spin_until([&] { return admitted.order.size() == 2; }));
  EXPECT_EQ(counters.open_sources.load(), 1);  // the next answer's only
  EXPECT_EQ(streams->ahead(), std::min<std::size_t>(10, limits.first_block_bytes));
  finish_all(admitted, counters, 2, 1);
  EXPECT_TRUE(spin_until([&] { return streams->live() == 0 && counters.open_sources.load() == 0; }));
  EXPECT_EQ(streams->ahead(), 0u);
}

// While the web view takes nothing, the readers stop at the budget across streams (each stream may
// still read its first block); as it takes bytes they read on, and never past the budget again.
TEST(BodyStreams, ReadAheadStaysWithinItsBudgetAcrossStreams) {
  BodyStreamLimits limits;
  limits.live_streams = 4;
  limits.buffer_bytes = 64 * 1024;
  limits.block_bytes = 16 * 1024;
  limits.ahead_bytes = 40 * 1024;
  limits.first_block_bytes = limits.buffer_bytes;  // only the budget holds them back
  limits.reader_threads = 1;
  // The reader starts reading once all four streams have asked for their first block.
  std::promise<void> go;
  auto streams = std::make_shared<BodyStreams>(limits, [gate = go.get_future().share()](std::function<void()> body) {
    return std::thread([gate, body = std::move(body)] {
      gate.wait();
      body();
    });
  });
  Counters counters;
  constexpr std::size_t kSize = 1 << 20;
  std::vector<GInputStream*> started;
  for (int i = 0; i < 4; ++i)
    streams->admit(std::make_shared<PatternSource>(kSize, counters), kSize, nullptr, nullptr,
                   [&started](GInputStream* stream) { started.push_back(stream); }, [] {});
  ASSERT_EQ(started.size(), 4u);
  go.set_value();

  // One block each, the first two of them within the budget; then nothing more.
  settle(*streams, counters);
  EXPECT_EQ(counters.read.load(), 4u * limits.block_bytes);
  EXPECT_EQ(streams->ahead(), 4u * limits.block_bytes);

  // The web view takes 8 KiB of the first stream: still over the budget, nothing more is read.
  EXPECT_EQ(take_some(started[0], counters, 8192), 8192);
  settle(*streams, counters);
  EXPECT_EQ(counters.read.load(), 4u * limits.block_bytes);
  EXPECT_EQ(streams->ahead(), 4u * limits.block_bytes - 8192);

  // It takes all that three streams hold: the readers go on up to the budget.
  for (int i = 0; i < 3; ++i) {
    while (take_some(started[i], counters, 8192) > 0) {
    }
  }
  settle(*streams, counters);
  EXPECT_LE(streams->ahead(), limits.ahead_bytes + 3 * limits.block_bytes);
  EXPECT_GT(counters.read.load(), 4u * limits.block_bytes);

  // Everything can be taken, and the budget is whole again once the streams are gone.
  for (GInputStream* stream : started) {
    take_all(stream, counters);
    g_object_unref(stream);
  }
  EXPECT_EQ(counters.taken.load(), 4u * kSize);
  // Give or take the piece the consumer holds between taking it and counting it.
  EXPECT_LE(counters.peak_ahead.load(), limits.ahead_bytes + limits.live_streams * limits.block_bytes + 8192);
  EXPECT_TRUE(spin_until([&] { return streams->live() == 0; }));
  EXPECT_EQ(streams->ahead(), 0u);
}

// A page whose process answers pings only when the test says so.
struct SlowPage {
  std::vector<std::function<void()>> pings;  // answers not given yet
  std::shared_ptr<PagePile> pile;

  SlowPage(std::uint64_t budget, std::uint64_t ping_every)
      : pile(std::make_shared<PagePile>(
            [this](std::function<void()> answered) { pings.push_back(std::move(answered)); }, budget, ping_every)) {}
  // Runs the main loop, then answers the oldest ping, if any.
  bool answer_one() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (pings.empty()) return false;
    auto answered = std::move(pings.front());
    pings.erase(pings.begin());
    answered();
    return true;
  }
};

// One ping out at a time, sent once a ping's worth is taken or a stream waits; a stream past the
// budget waits until an answer covers enough, and the next ping covers what was taken meanwhile.
TEST(PagePile, HoldsStreamsBackUntilThePageAnswers) {
  SlowPage page(100, 30);
  auto& pile = *page.pile;
  int resumed = 0;
  auto resume = [&resumed] { ++resumed; };

  pile.took(20);
  EXPECT_FALSE(page.answer_one());  // less than a ping's worth: no ping
  pile.took(15);
  pile.took(40);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(page.pings.size(), 1u);  // one out, for the first 35 bytes
  EXPECT_TRUE(pile.has_room(0, resume));
  pile.took(40);
  EXPECT_FALSE(pile.has_room(0, resume));  // 115 unanswered
  EXPECT_TRUE(pile.has_room(20, resume));  // within the room a small body has
  EXPECT_EQ(pile.unanswered(), 115u);

  EXPECT_TRUE(page.answer_one());
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(pile.unanswered(), 80u);
  EXPECT_TRUE(pile.has_room(0, resume));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(page.pings.size(), 1u);  // the next one covers all 115
  EXPECT_TRUE(page.answer_one());
  EXPECT_EQ(pile.unanswered(), 0u);
  EXPECT_FALSE(page.answer_one());
}

// A stream of a page whose process does not answer stops within the budget (plus what one buffer
// holds), however eagerly the web view takes; each answer lets it go on, and it ends whole.
TEST(BodyStreams, AStreamWaitsForItsPageToKeepUp) {
  BodyStreamLimits limits;
  limits.buffer_bytes = 64 * 1024;
  limits.block_bytes = 16 * 1024;
  limits.reader_threads = 1;
  limits.small_body_bytes = 64 * 1024;  // a large body: no room beyond the budget
  auto streams = std::make_shared<BodyStreams>(limits);
  SlowPage page(100 * 1024, 32 * 1024);
  Counters counters;
  constexpr std::size_t kSize = 1 << 20;
  GInputStream* stream = nullptr;
  streams->admit(std::make_shared<PatternSource>(kSize, counters), kSize, page.pile, nullptr,
                 [&stream](GInputStream* made) { stream = made; }, [] {});
  ASSERT_NE(stream, nullptr);
  // Takes whatever is ready until the readers have stopped.
  auto take_ready = [&] {
    for (;;) {
      settle(*streams, counters);
      std::uint64_t before = counters.taken.load();
      while (take_some(stream, counters, 8192) > 0) {
      }
      if (counters.taken.load() == before) return;
    }
  };
  take_ready();
  EXPECT_LE(counters.read.load(), 100 * 1024 + limits.buffer_bytes + limits.block_bytes);
  EXPECT_GT(counters.taken.load(), 100u * 1024);
  EXPECT_LT(counters.taken.load(), kSize);

  while (counters.taken.load() < kSize) {
    ASSERT_TRUE(page.answer_one());
    take_ready();
    EXPECT_LE(page.pile->unanswered(), 100 * 1024 + limits.buffer_bytes + limits.block_bytes);
  }
  EXPECT_EQ(take_all(stream, counters), 0u);
  g_object_unref(stream);
  EXPECT_EQ(counters.read.load(), kSize);
}

}  // namespace
}  // namespace shell::gtk
