// Proves the watchdog threads' decisions round by round, with a fake clock and a fake main loop
// whose next task takes as long as the test says: slow, hung and returning main threads, the
// 250 ms threshold, machine sleep (never reported as a hang or a silence), the probe's end when
// the main loop is gone, the renderer silence written once and only for a visible panel, and busy
// cursor periods; and that each thread runs its rounds one after another, the probe until the
// main loop is gone, the monitor for good.

#include "perf_diag/watchdogs.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "perf_diag/log_test_support.h"
#include "perf_diag/quit_timing.h"

namespace perf_diag {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::TempLogFolder;
using Lines = std::vector<std::string>;

// The program's surroundings as the watchdogs see them: clocks that move only when the threads
// sleep or the main thread works, and a main loop that runs the posted ping after `busy`.
struct FakeWorld {
  FakeClock clock;
  WallTime wall{std::chrono::hours(1000)};
  std::function<void()> task;
  std::chrono::milliseconds busy{0};
  bool loop_gone = false;
  bool drops_tasks = false;
  bool machine_sleeps_during_ping = false;
  bool panel_on_screen = true;
  std::optional<std::string> cursor;

  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    wall += by;
  }

  WatchdogSeams seams() {
    WatchdogSeams seams;
    seams.monotonic = clock.source();
    seams.wall = [this] { return wall; };
    seams.sleep = [this](std::chrono::milliseconds period) { advance(period); };
    seams.post_to_main = [this](std::function<void()> posted) {
      if (loop_gone) return false;
      if (!drops_tasks) task = std::move(posted);
      return true;
    };
    seams.wait_for_ping = [this](Ping& ping, std::optional<std::chrono::milliseconds> limit) {
      if (!task) return ping.wait(0ms);
      if (limit && busy > *limit) {
        advance(*limit);
        busy -= *limit;
        if (machine_sleeps_during_ping) wall += 60s;
        return Ping::State::waiting;
      }
      advance(busy);
      busy = 0ms;
      std::exchange(task, nullptr)();
      return ping.wait(0ms);
    };
    seams.panel_on_screen = [this] { return panel_on_screen; };
    seams.cursor_name = [this] { return cursor; };
    return seams;
  }
};

class WatchdogTest : public ::testing::Test {
 protected:
  Lines lines() const { return logs_.perf_messages(); }
  bool probe() {
    auto seams = world_.seams();
    return probe_main_thread_once(&state_, seams, probe_round_);
  }
  void monitor() {
    auto seams = world_.seams();
    watch_session_once(&state_, seams, session_round_);
  }

  TempLogFolder logs_;
  FakeWorld world_;
  PerfState state_{world_.clock.source()};
  ProbeRound probe_round_{world_.wall};
  SessionRound session_round_{world_.wall, std::nullopt};
};

TEST_F(WatchdogTest, ProbeReportsSlowHungAndReturningMainThreads) {
  struct Case {
    std::chrono::milliseconds busy;
    Lines expected;
  };
  const Case cases[] = {
      {0ms, {}},
      {249ms, {}},
      {250ms, {"main-slow ms=250"}},
      {400ms, {"main-slow ms=400"}},
      {3000ms, {"main-slow ms=3000"}},
      {10s, {"main-hung over_ms=3000", "main-back after_ms=10000"}},
  };
  std::size_t before = 0;
  for (const auto& c : cases) {
    world_.busy = c.busy;
    EXPECT_TRUE(probe());
    auto written = lines();
    EXPECT_EQ(Lines(written.begin() + static_cast<long>(before), written.end()), c.expected) << c.busy.count();
    before = written.size();
    auto [wait_started, last_ping] = state_.with_fields(
        [](PerfFields& fields) { return std::make_pair(fields.main_wait_started, fields.last_main_ping_ms); });
    EXPECT_FALSE(wait_started);
    EXPECT_EQ(last_ping, static_cast<std::uint64_t>(c.busy.count()));
  }
}

TEST_F(WatchdogTest, LinesDuringAQuitCarryTheElapsedQuitTime) {
  record_quit_begin(&state_, "tray");
  world_.busy = 400ms;
  EXPECT_TRUE(probe());
  EXPECT_EQ(lines().back(), "main-slow ms=400 quit_ms=1400");
}

TEST_F(WatchdogTest, MachineSleepIsNeverReportedAsAHungMainThread) {
  // The machine slept between two rounds: the round is skipped, nothing is posted.
  world_.wall += 60s;
  EXPECT_TRUE(probe());
  EXPECT_FALSE(world_.task);
  // It slept during a ping: neither the hung nor the back line.
  world_.busy = 5s;
  world_.machine_sleeps_during_ping = true;
  EXPECT_TRUE(probe());
  EXPECT_TRUE(lines().empty()) << lines().front();
  EXPECT_EQ(state_.with_fields([](PerfFields& fields) { return fields.last_main_ping_ms; }), 5000u);
}

TEST_F(WatchdogTest, ProbeEndsWhenTheMainLoopIsGoneOrDropsItsPing) {
  world_.loop_gone = true;
  EXPECT_FALSE(probe());
  world_.loop_gone = false;
  world_.drops_tasks = true;
  EXPECT_FALSE(probe());
  EXPECT_TRUE(lines().empty());
}

TEST_F(WatchdogTest, ProbeThreadRunsRoundsUntilTheMainLoopIsGone) {
  world_.busy = 400ms;
  auto seams = world_.seams();
  int posted = 0;
  seams.post_to_main = [&](std::function<void()> task) {
    if (++posted > 3) return false;
    world_.task = std::move(task);
    world_.busy = 400ms;
    return true;
  };
  watch_main_thread(&state_, seams);
  EXPECT_EQ(posted, 4);
  EXPECT_EQ(lines(), (Lines{"main-slow ms=400", "main-slow ms=400", "main-slow ms=400"}));
}

TEST_F(WatchdogTest, MonitorThreadRunsRoundsForGood) {
  // The thread never ends: its world outlives the test, and it is parked for good at the
  // sleep that follows its third round.
  struct Parked {
    FakeWorld world;
    PerfState state{world.clock.source()};
    int sleeps = 0;
    std::promise<void> three_rounds;
    std::promise<void> never;
  };
  auto* parked = new Parked;
  parked->world.panel_on_screen = false;
  WatchdogSeams seams = parked->world.seams();
  seams.sleep = [parked](std::chrono::milliseconds period) {
    if (++parked->sleeps == 4) {
      parked->three_rounds.set_value();
      parked->never.get_future().wait();
    }
    parked->world.advance(period);
    parked->world.cursor = parked->sleeps < 3 ? std::optional<std::string>("wait") : std::nullopt;
  };
  std::thread([parked, seams] { watch_session(&parked->state, seams); }).detach();
  parked->three_rounds.get_future().wait();
  EXPECT_EQ(lines(), (Lines{"busy-cursor-start kind=wait", "busy-cursor-end kind=wait ms=500"}));
}

TEST_F(WatchdogTest, RendererSilenceIsWrittenOnceForAVisiblePanel) {
  state_.note_renderer_contact(true);
  for (int i = 0; i < 23; ++i) monitor();  // 5.75 s
  EXPECT_TRUE(lines().empty());
  monitor();  // 6 s
  EXPECT_EQ(lines(), (Lines{"renderer-silent age_ms=6000 main_wait_ms=0 last_main_ping_ms=0"}));
  for (int i = 0; i < 40; ++i) monitor();
  EXPECT_EQ(lines().size(), 1u);

  // The page speaks again: its silence is over, and a new one is written after another 6 s.
  EXPECT_EQ(state_.note_renderer_contact(true), std::optional<std::uint64_t>(16000));
  for (int i = 0; i < 24; ++i) monitor();
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(WatchdogTest, NoSilenceForAHiddenPanelOrAPageThatReportedItselfHidden) {
  struct Case {
    bool panel_on_screen;
    bool page_visible;
  };
  for (const auto& c : {Case{false, true}, Case{true, false}}) {
    world_.panel_on_screen = c.panel_on_screen;
    state_.note_renderer_contact(c.page_visible);
    for (int i = 0; i < 60; ++i) monitor();
  }
  EXPECT_TRUE(lines().empty());
}

TEST_F(WatchdogTest, ResumeGapIsWrittenAndClearsASilenceAndABusyPeriod) {
  state_.note_renderer_contact(true);
  world_.cursor = "wait";
  monitor();
  world_.cursor.reset();
  world_.wall += 60s;
  monitor();
  // The contact moved to the resume: 5.75 s after it nothing is silent yet, although 6 s have
  // passed since the page last spoke; and the busy period ended without an end line.
  for (int i = 0; i < 23; ++i) monitor();
  EXPECT_EQ(lines(), (Lines{"busy-cursor-start kind=wait", "resume gap_s=60"}));
  monitor();
  EXPECT_EQ(lines().back(), "renderer-silent age_ms=6000 main_wait_ms=0 last_main_ping_ms=0");
}

TEST_F(WatchdogTest, BusyCursorPeriodsStartChangeAndEnd) {
  struct Round {
    std::optional<std::string> cursor;
    Lines written;
  };
  const Round rounds[] = {
      {std::nullopt, {}},
      {"left_ptr", {}},
      {"wait", {"busy-cursor-start kind=wait"}},
      {"watch", {}},
      {"progress", {"busy-cursor-end kind=wait ms=500", "busy-cursor-start kind=appstarting"}},
      {"left_ptr_watch", {}},
      {std::nullopt, {"busy-cursor-end kind=appstarting ms=500"}},
  };
  world_.panel_on_screen = false;
  std::size_t before = 0;
  for (const auto& round : rounds) {
    world_.cursor = round.cursor;
    monitor();
    auto written = lines();
    EXPECT_EQ(Lines(written.begin() + static_cast<long>(before), written.end()), round.written)
        << round.cursor.value_or("(none)");
    before = written.size();
  }
}

}  // namespace
}  // namespace perf_diag
