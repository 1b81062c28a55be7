// Proves the window guard's decisions: the rate limit of heals with its pause, the watchdog's
// two-check rule, the naming of the foreground owner (a name from another process never forges a
// log line), and, on the headless back end with a fake clock, what a heal does to a minimized,
// an off-screen, a docked, a hidden and a stopped panel, the move and resize hook, and the
// watchdog's check and its rounds until the guard is stopped.

#include "window_guard/window_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "perf_diag/log_test_support.h"
#include "shell/headless/headless_app.h"

namespace window_guard {
namespace {

using namespace std::chrono_literals;
using perf_diag::testing_support::FakeClock;
using perf_diag::testing_support::TempLogFolder;
using shell::headless::HeadlessApp;
using shell::headless::HeadlessBackend;
using shell::headless::HeadlessWindow;

// Each case starts from empty fields and walks absolute times from a fixed origin. In the pause
// case, the rate-limited call at 3 s pauses heals until 33 s. So 32999 ms is still dropped and 33
// s itself is admitted. By then the entries at 0, 1 and 2 s are more than 10 s old, so 33, 34 and
// 35 s pass and 36 s is the fourth within 10 s.
TEST(AdmitHealTest, AtMostThreeHealsInTenSecondsThenAThirtySecondPause) {
  struct Step {
    std::chrono::milliseconds at;  // since the first attempt
    HealGate expected;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"three heals pass, the fourth starts the pause",
       {{0ms, HealGate::proceed}, {1s, HealGate::proceed}, {2s, HealGate::proceed}, {3s, HealGate::rate_limited}}},
      {"an entry exactly 10 s old still counts",
       {{0ms, HealGate::proceed}, {5s, HealGate::proceed}, {6s, HealGate::proceed}, {10s, HealGate::rate_limited}}},
      {"an entry older than 10 s no longer counts",
       {{0ms, HealGate::proceed}, {5s, HealGate::proceed}, {6s, HealGate::proceed}, {10001ms, HealGate::proceed}}},
      {"inside the pause every heal is dropped, after it counting starts afresh",
       {{0ms, HealGate::proceed},
        {1s, HealGate::proceed},
        {2s, HealGate::proceed},
        {3s, HealGate::rate_limited},
        {4s, HealGate::backoff},
        {32999ms, HealGate::backoff},
        {33s, HealGate::proceed},
        {34s, HealGate::proceed},
        {35s, HealGate::proceed},
        {36s, HealGate::rate_limited}}},
  };
  for (const auto& c : cases) {
    GuardFields fields;
    // A default-constructed steady_clock point serves as the origin, since only the differences
    // between the step times matter to admit_heal.
    Instant start{};
    for (const auto& step : c.steps) EXPECT_EQ(admit_heal(fields, start + step.at), step.expected) << c.what << " at " << step.at.count();
  }
}

TEST(WatchdogCounterTest, TwoConsecutiveBadChecksRaiseOneRequest) {
  // Field order is visible, minimized, off_screen.
  const WatchdogObservation healthy{true, false, false};
  const WatchdogObservation minimized{true, true, true};  // minimized wins over off-screen
  const WatchdogObservation off_screen{true, false, true};
  // Off-screen but not visible, so the counter treats it as a reset rather than a bad check.
  const WatchdogObservation hidden_off_screen{false, false, true};
  using Seen = std::optional<WatchdogObservation>;
  struct Case {
    const char* what;
    std::vector<Seen> checks;
    std::vector<std::optional<std::string_view>> expected;
  };
  // The expected answer for every check that must not raise a request.
  const std::optional<std::string_view> none;
  const Case cases[] = {
      {"minimized twice", {minimized, minimized}, {none, kWatchdogMinimized}},
      {"off-screen twice", {off_screen, off_screen}, {none, kWatchdogOffscreen}},
      {"the reason comes from the second check", {off_screen, minimized}, {none, kWatchdogMinimized}},
      {"a healthy check in between resets", {minimized, healthy, minimized}, {none, none, none}},
      {"a hidden panel resets", {off_screen, hidden_off_screen, off_screen}, {none, none, none}},
      {"a failed read resets", {minimized, Seen{}, minimized}, {none, none, none}},
      {"after a request counting starts again",
       {minimized, minimized, minimized, minimized},
       {none, kWatchdogMinimized, none, kWatchdogMinimized}},
  };
  for (const auto& c : cases) {
    WatchdogCounter counter;
    for (std::size_t i = 0; i < c.checks.size(); ++i) EXPECT_EQ(counter.observe(c.checks[i]), c.expected[i]) << c.what << " #" << i;
  }
}

TEST(ForegroundOwnerTest, NamesTheOwnerAndNeverLetsItsNameForgeALine) {
  // Pid 203 has an empty name and must fall back to "pid:203", like the unknown pid 404. Pid 201
  // embeds a line break that would otherwise start a forged "heal" line. In pid 202 the space, the
  // tab and DEL each become one "_".
  std::map<std::int64_t, std::string> names = {
      {200, "firefox-esr"}, {201, "evil\nheal reason=x"}, {202, "a b\tc\x7f"}, {203, ""}};
  auto read = [&](std::int64_t pid) -> std::optional<std::string> {
    auto found = names.find(pid);
    if (found == names.end()) return std::nullopt;
    return found->second;
  };
  struct Case {
    std::optional<std::int64_t> pid;
    const char* expected;
  };
  const Case cases[] = {
      {std::nullopt, "-"},         {0, "-"},
      {100, "self"},               {200, "firefox-esr"},
      {201, "evil_heal_reason=x"}, {202, "a_b_c_"},
      {203, "pid:203"},            {404, "pid:404"},
  };
  // Pid 100 stands for this process, so it maps to "self" whatever the name table holds.
  for (const auto& c : cases) EXPECT_EQ(describe_foreground_process(c.pid, 100, read), c.expected);
}

// The headless program with the guard registered on a fake clock, two monitors (the primary
// 1920 x 1080 at scale 1 and a 2560 x 1440 one at scale 1.5 right of it) and the panel shown
// docked on the primary.
class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::Builder builder;
    // The guard is created in the setup callback so that it is managed by the app before any test
    // code asks for it, and it draws time from the fake clock.
    builder.setup([this](const shell::AppHandle& app) -> base::Result<void> {
      guard_ = std::make_shared<WindowGuardState>(clock_.source());
      app.manage(guard_);
      return {};
    });
    app_ = std::make_unique<HeadlessApp>(std::move(builder), shell::headless::test_context(), nullptr,
                                         [this](HeadlessBackend& backend) { backend.set_monitors({primary_, right_}, 0); });
    main_ = backend().window("main");
    on_main([&] {
      // kDocked puts the right edge at 1559 + 361 = 1920, the primary's right edge, and uses the
      // full 1080 height. A probe therefore sees this panel as anchored.
      ASSERT_TRUE(apply_window_rect(*main_, kDocked).ok());
      ASSERT_TRUE(main_->show().ok());
      // Without a target, a later re-dock falls back to this monitor, which is why healed panels
      // return to (1559,0).
      remember_anchored_monitor(app(), primary_);
    });
    // Makes the heal line report foreground_now=self unless a test changes the foreground.
    backend().set_foreground_process(static_cast<std::int64_t>(::getpid()));
  }

  HeadlessBackend& backend() { return app_->backend(); }
  shell::AppHandle app() const { return app_->handle(); }
  void on_main(const std::function<void()>& work) { backend().on_main(work); }
  void heal(std::string_view reason) {
    on_main([&] { heal_main_window(app(), reason); });
  }
  std::vector<std::string> lines() const { return logs_.messages("window-guard.log"); }
  // Waits for heals that timers or posts scheduled.
  bool restore_settles() {
    for (int i = 0; i < 200; ++i) {
      backend().drain();
      if (!guard_->restore_pending.load()) {
        // A heal clears the flag as it starts on the main thread; wait for it to finish there.
        backend().drain();
        return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // The rectangle SetUp applies, compared against positions after a heal.
  static constexpr DockRect kDocked{1559, 0, 361, 1080};
  const shell::Monitor primary_{"A", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0};
  const shell::Monitor right_{"B", {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1400}, 1.5};
  // Members are destroyed in reverse order, so app_ goes before clock_ and logs_, which it still
  // uses while shutting down.
  TempLogFolder logs_;
  FakeClock clock_;
  std::shared_ptr<WindowGuardState> guard_;
  std::unique_ptr<HeadlessApp> app_;
  std::shared_ptr<HeadlessWindow> main_;
};

TEST_F(GuardTest, MinimizedPanelIsRestoredWithoutFocusAndLogged) {
  // With no foreground window, foreground_now is logged as "-".
  backend().set_foreground_process(std::nullopt);
  on_main([&] { ASSERT_TRUE(main_->minimize().ok()); });
  // Seeds the value the hook would have recorded, so the line can be checked exactly. The heal
  // must clear it afterwards, as the last assertion checks.
  guard_->with_fields([](GuardFields& fields) { fields.foreground_at_minimize = "firefox-esr"; });
  heal(kWatchdogMinimized);
  auto state = main_->snapshot();
  EXPECT_FALSE(state.minimized);
  EXPECT_FALSE(state.focused);
  auto calls = main_->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "show_without_focus"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "set_focus"), calls.end());
  // Minimizing left the docked rectangle in place, so the heal only restores the panel and reports
  // reanchored=false.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "heal reason=watchdog-minimized minimized=true before=(1559,0) 361x1080 after=(1559,0) 361x1080 "
                         "reanchored=false foreground_at_minimize=firefox-esr foreground_now=-"}));
  EXPECT_FALSE(guard_->with_fields([](GuardFields& fields) { return fields.foreground_at_minimize.has_value(); }));
}

TEST_F(GuardTest, OffScreenPanelIsReDockedWithTheStoredWidthAndTarget) {
  // Width 400 with target B makes the re-dock use monitor B at scale 1.5.
  set_panel_layout(app(), 400, monitor_id(right_));
  on_main([&] { ASSERT_TRUE(main_->set_position({-5000, 200}).ok()); });
  // The panel is not minimized, so the heal line reports "-" instead of this value.
  guard_->with_fields([](GuardFields& fields) { fields.foreground_at_minimize = "kept-only-when-minimized"; });
  heal(kWatchdogOffscreen);
  // The x position is B's right edge, 1920 + 2560 = 4480, minus the width 624, which gives 3856 as
  // in the log line. The height is B's full 1440.
  EXPECT_EQ(main_->snapshot().position, (shell::PhysicalPosition{1920 + 2560 - 624, 0}));
  EXPECT_EQ(main_->snapshot().size, (shell::PhysicalSize{624, 1440}));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "heal reason=watchdog-offscreen minimized=false before=(-5000,200) 361x1080 "
                         "after=(3856,0) 624x1440 reanchored=true foreground_at_minimize=- foreground_now=self"}));
  // A successful re-dock records B as the last anchored monitor.
  EXPECT_EQ(last_anchored_monitor(app())->name, "B");
}

TEST_F(GuardTest, WatchdogChecksEveryPeriodHealsAfterTwoBadChecksAndEndsWhenStopped) {
  std::vector<std::chrono::milliseconds> periods;
  // The lambda replaces the real wait and drives the loop round by round. The stop flag it sets in
  // the fifth round ends the loop at its next check.
  window_watchdog_loop(app(), [&](std::chrono::milliseconds period) {
    // The previous round's check, and a heal it asked for, have run.
    EXPECT_TRUE(restore_settles());
    periods.push_back(period);
    // From here on, consecutive checks see the panel off-screen twice, so exactly one heal runs
    // before the loop ends.
    if (periods.size() == 2) on_main([&] { ASSERT_TRUE(main_->set_position({-5000, 200}).ok()); });
    if (periods.size() == 5) guard_->stopped.store(true);
  });
  EXPECT_EQ(periods, std::vector<std::chrono::milliseconds>(5, kWatchdogPeriod));
  EXPECT_EQ(main_->snapshot().position, (shell::PhysicalPosition{1559, 0}));
  // Healthy checks write nothing. The one heal uses the default width on the remembered primary,
  // because no layout was ever sent.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "heal reason=watchdog-offscreen minimized=false before=(-5000,200) 361x1080 "
                         "after=(1559,0) 361x1080 reanchored=true foreground_at_minimize=- foreground_now=self"}));
}

TEST_F(GuardTest, DockedHiddenAndStoppedPanelsAreLeftAlone) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    shell::PhysicalPosition expected;
  };
  // The cases run in order on the same window, so the stopped case starts from the hidden case's
  // -32000 position.
  const Case cases[] = {
      {"docked", [] {}, {1559, 0}},
      {"hidden, even off-screen",
       [&] {
         ASSERT_TRUE(main_->set_position({-32000, -32000}).ok());
         ASSERT_TRUE(main_->hide().ok());
       },
       {-32000, -32000}},
      {"stopped by the quit",
       [&] {
         ASSERT_TRUE(main_->show().ok());
         ASSERT_TRUE(main_->minimize().ok());
         // Once stopped, the heal is refused, so the panel stays minimized and off-screen, as the
         // checks after the loop confirm.
         guard_->stopped = true;
       },
       {-32000, -32000}},
  };
  for (const auto& c : cases) {
    on_main(c.arrange);
    heal(kWatchdogOffscreen);
    EXPECT_EQ(main_->snapshot().position, c.expected) << c.what;
  }
  EXPECT_TRUE(main_->snapshot().minimized);
  // A docked panel is healthy, so even an admitted heal writes no line.
  EXPECT_TRUE(lines().empty());
}

TEST_F(GuardTest, FourthHealWithinTenSecondsIsSkippedWithOneLineThenPaused) {
  // The heals fall at 0, 1, 2, 3 and 4 s. The first three re-dock and the fourth is rate-limited
  // with one line. The fifth falls inside the pause, which lasts until 33 s, and is dropped
  // silently, leaving the last off-screen move in place.
  for (int i = 0; i < 5; ++i) {
    on_main([&] { ASSERT_TRUE(main_->set_position({-32000, -32000}).ok()); });
    heal(kWatchdogOffscreen);
    clock_.advance(1s);
  }
  auto written = lines();
  ASSERT_EQ(written.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(written[i].rfind("heal reason=watchdog-offscreen ", 0), 0u) << written[i];
  EXPECT_EQ(written[3], "heal skipped (rate-limited) reason=watchdog-offscreen - pausing auto-heal 30s");
  EXPECT_EQ(main_->snapshot().position, (shell::PhysicalPosition{-32000, -32000}));

  // The clock now reads 35 s, past the pause end of 33 s, with every earlier heal more than 10 s
  // old, so this heal is admitted.
  clock_.advance(30s);
  heal(kWatchdogOffscreen);
  EXPECT_EQ(main_->snapshot().position, (shell::PhysicalPosition{1559, 0}));
}

TEST_F(GuardTest, SystemMinimizeIsNoticedByTheHookAndHealedAfterAQuarterSecond) {
  // No name can be read for this process id, so the owner is recorded as "pid:999999999".
  backend().set_foreground_process(std::int64_t{999'999'999});
  // The heal's timer starts in the hook, so the wait is measured from before it.
  auto started = std::chrono::steady_clock::now();
  on_main([&] {
    ASSERT_TRUE(main_->minimize().ok());
    on_main_window_moved_or_resized(app(), *main_);
  });
  // The hook records the foreground owner at once, before the delayed restore runs.
  EXPECT_EQ(guard_->with_fields([](GuardFields& fields) { return fields.foreground_at_minimize; }), "pid:999999999");
  EXPECT_TRUE(guard_->restore_pending.load());
  ASSERT_TRUE(restore_settles());
  // 200 ms rather than 250 ms leaves slack for clock granularity while still proving the heal was
  // delayed.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  EXPECT_FALSE(main_->snapshot().minimized);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_NE(lines()[0].find("heal reason=minimized minimized=true "), std::string::npos);
  EXPECT_NE(lines()[0].find(" foreground_at_minimize=pid:999999999 "), std::string::npos);
}

TEST_F(GuardTest, AfterQuitAMinimizedPanelStaysMinimizedAndNoRestoreIsScheduled) {
  // Stopping first makes both the hook and the direct request refuse, so the pending flag is never
  // set.
  guard_->stopped = true;
  on_main([&] {
    ASSERT_TRUE(main_->minimize().ok());
    on_main_window_moved_or_resized(app(), *main_);
  });
  request_window_restore(app(), kResizeWhileMinimized, 0ms);
  EXPECT_FALSE(guard_->restore_pending.load());
  backend().drain();
  EXPECT_TRUE(main_->snapshot().minimized);
}

TEST_F(GuardTest, OnlyOneRestoreIsPendingAtATime) {
  on_main([&] { ASSERT_TRUE(main_->minimize().ok()); });
  // The first request holds the pending flag, so the immediate second one is dropped and only the
  // first reason reaches the log.
  request_window_restore(app(), kResizeWhileMinimized, 100ms);
  request_window_restore(app(), kWatchdogMinimized, 0ms);
  ASSERT_TRUE(restore_settles());
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].rfind("heal reason=resize-while-minimized ", 0), 0u);
}

TEST_F(GuardTest, WatchdogCheckRequestsARestoreOnTheSecondBadCheck) {
  WatchdogCounter counter;
  on_main([&] {
    // y = 5000 lies below both monitors, whose tallest reaches 1440, so the panel counts as
    // off-screen. The first bad check only raises the count.
    ASSERT_TRUE(main_->set_position({5000, 5000}).ok());
    watchdog_check(app(), counter);
  });
  EXPECT_FALSE(guard_->restore_pending.load());
  // The second consecutive bad check requests a watchdog-offscreen restore, and the heal re-docks
  // the panel on the primary.
  on_main([&] { watchdog_check(app(), counter); });
  ASSERT_TRUE(restore_settles());
  EXPECT_EQ(main_->snapshot().position, (shell::PhysicalPosition{1559, 0}));
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].rfind("heal reason=watchdog-offscreen minimized=false before=(5000,5000) ", 0), 0u);
}

}  // namespace
}  // namespace window_guard
