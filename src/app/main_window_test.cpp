// Proves the show and hide paths of the panel: nothing but the page's show request before the
// page is ready, a real show (re-docked when it left its edge) afterwards, the hide with its
// focus grace, the delayed show request after start, and how the re-dock check picks a monitor
// and logs what it did.

#include "app/main_window.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/test_app.h"
#include "app/app_state.h"
#include "perf_diag/log_file.h"
#include "window_guard/window_guard.h"

namespace app {
namespace {

using testing::eventually;
using window_guard::choose_dock_geometry;
using window_guard::DockRect;
using window_guard::last_anchored_monitor;
using window_guard::monitor_id;
using window_guard::probe_main_window;
using window_guard::reanchor_if_needed;
using window_guard::reanchor_main_window;
using window_guard::remember_anchored_monitor;
using testing::kShowRequest;
using testing::scripts_from;
using testing::start_test_app;

// Reads the whole window guard log kept under XDG_DATA_HOME, so a test can search it for the line
// a re-dock wrote; a missing file reads as empty text, and the find then fails with that text
// shown.
std::string window_guard_log_text() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::ifstream in(std::filesystem::path(data_home) / "com.ombrelute.app" / "logs" / "window-guard.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShowMainWindowTest, BeforeReadinessOnlyThePageIsAskedToShow) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  // Both counts are taken before the show, so only what this one call adds is compared below.
  auto scripts = main->scripts().size();
  auto calls = main->calls().size();
  show_main_window(test_app->handle());
  EXPECT_EQ(scripts_from(*main, scripts), std::vector<std::string>{kShowRequest});
  // A page that has ended is loaded first, so the show does not wait for a page that is gone.
  const auto all = main->calls();
  // Slicing from the earlier count drops the calls that start-up made, leaving exactly the two of
  // the not-ready path in show_main_window.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(calls), all.end()),
            (std::vector<std::string>{"load_owed_page", "eval"}));
  // The window stays hidden because only the page may show it and the headless page never answers
  // the request.
  EXPECT_FALSE(main->snapshot().visible);
}

// Called from the test's thread, as the delayed show and the watchdog call it: the re-dock check's
// monitor queries are carried over to the main thread (the headless back end ends the test
// otherwise).
TEST(ShowMainWindowTest, ReadinessShowsFocusesAndReDocksAMovedWindow) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  auto window = test_app->handle().get_window("main");
  // At (600,40) the 361x1080 window is far from its docked place (1559,0) on the 1920x1080
  // monitor, so the show after readiness must re-dock it; minimizing it also checks the
  // un-minimize step.
  ASSERT_TRUE(window->set_position({600, 40}).ok());  // dragged off the right edge
  ASSERT_TRUE(window->minimize().ok());

  auto answer = notify_webview_ready(test_app->handle());
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().is_null());
  // The show queues work for the main thread; draining runs it so the snapshot below sees the
  // results.
  test_app->backend().drain();

  auto state = main->snapshot();
  EXPECT_TRUE(state.visible);
  EXPECT_FALSE(state.minimized);
  EXPECT_TRUE(state.focused);
  // 1559 is 1920 minus the docked width 361, the same rectangle as the "scale 1" case of the dock
  // tests in monitors_test.
  EXPECT_EQ(state.position, (shell::PhysicalPosition{1559, 0}));
  EXPECT_EQ(state.size, (shell::PhysicalSize{361, 1080}));
  EXPECT_TRUE(test_app->handle().state<WebviewReady>()->value.load());
  // The log line records the reason passed by show_main_window and the geometry before and after,
  // and that the apply succeeded.
  EXPECT_NE(window_guard_log_text().find("reanchor reason=show before=(600,40) 361x1080 after=(1559,0) 361x1080 ok=true"),
            std::string::npos)
      << window_guard_log_text();
}

TEST(ShowMainWindowTest, ADockedWindowIsShownWithoutReDocking) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  // Setting readiness directly skips the page request branch, so the show takes the real show
  // path.
  test_app->handle().state<WebviewReady>()->value = true;
  // On the main thread, so the events the calls raise are handled only after the calls are read.
  std::vector<std::string> made;
  // Reading the calls inside the main-thread task keeps the guard's event handlers, which also run
  // there, from adding their calls before the slice is taken.
  test_app->backend().on_main([&] {
    auto calls_before = main->calls().size();
    show_main_window(test_app->handle());
    auto calls = main->calls();
    made.assign(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end());
  });
  // Show, un-minimize, the probe, the nudge (two moves) and the focus: no docking.
  EXPECT_EQ(std::count(made.begin(), made.end(), "set_size"), 0);
  // Docking would add a set_size and more moves; exactly two moves and no resize means only the
  // nudge ran.
  EXPECT_EQ(std::count(made.begin(), made.end(), "set_position"), 2);
  EXPECT_EQ(made.front(), "show");
  EXPECT_EQ(made.back(), "set_focus");
}

TEST(ShowMainWindowTest, FailingWindowCallsAreDroppedAndLaterStepsStillRun) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  test_app->handle().state<WebviewReady>()->value = true;
  // Every window call now fails, which checks that show_main_window discards each result instead
  // of returning at the first error.
  main->set_failing(true);
  show_main_window(test_app->handle());  // must not throw or stop early
  auto calls = main->calls();
  // set_focus is the last step, so reaching it proves none of the earlier failures stopped the
  // sequence.
  EXPECT_EQ(calls.back(), "set_focus");
}

TEST(HideMainWindowTest, HidesAndReleasesTheFocusGraceLater) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  test_app->handle().state<WebviewReady>()->value = true;
  show_main_window(test_app->handle());
  auto answer = hide_main_window(test_app->handle());
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().is_null());
  // The flag is set on the caller's thread before the hide is even queued, so it holds from the
  // moment the command answers.
  EXPECT_TRUE(test_app->suppress_focus_restore->load());
  test_app->backend().drain();
  EXPECT_FALSE(main->snapshot().visible);
  // Right after the hide the flag is still set, because release_after waits kHideFocusGrace (280
  // ms) before clearing it.
  EXPECT_TRUE(test_app->suppress_focus_restore->load());
  // eventually polls until the one-shot release thread has cleared the flag.
  EXPECT_TRUE(eventually([&] { return !test_app->suppress_focus_restore->load(); }));
}

TEST(HideMainWindowTest, WithoutTheMainWindowTheFlagIsStillReleased) {
  auto test_app = start_test_app(testing::quiet_hooks(),
                                 [](shell::headless::HeadlessBackend& backend) { backend.fail_window_creation("main"); });
  // The hide finds no window, but the lambda still calls release_after, so the flag cannot stay
  // stuck.
  hide_main_window_to_tray(test_app->handle(), test_app->suppress_focus_restore);
  EXPECT_TRUE(test_app->suppress_focus_restore->load());
  EXPECT_TRUE(eventually([&] { return !test_app->suppress_focus_restore->load(); }));
}

TEST(HideMainWindowTest, AfterTheLoopHasEndedTheWindowIsHiddenDirectly) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  ASSERT_TRUE(main->show().ok());
  ASSERT_TRUE(test_app->handle().request_exit(0).ok());
  // Once the loop has ended and the app thread is joined, the hide must still happen without a
  // drain, through the direct call that hide_main_window_to_tray makes when run_on_main_thread
  // does not take the task.
  test_app->app->join();
  hide_main_window_to_tray(test_app->handle(), test_app->suppress_focus_restore);
  EXPECT_FALSE(main->snapshot().visible);
  EXPECT_TRUE(eventually([&] { return !test_app->suppress_focus_restore->load(); }));
}

TEST(HideMainWindowTest, WithoutTheRegisteredFlagAnswersItsError) {
  // A bare app registers none of the shared states, so state<SuppressFocusRestore> is empty.
  shell::headless::HeadlessApp bare(shell::Builder{}, shell::headless::test_context());
  auto answer = hide_main_window(bare.handle());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "suppress_focus_restore state not initialized");
  // The error is answered before any window call, so the window records nothing.
  EXPECT_TRUE(bare.backend().window("main")->calls().empty());
}

TEST(ShowMainWindowTest, WithoutTheReadinessFlagTheWindowIsShownDirectly) {
  // With no WebviewReady state the readiness check is skipped and the window is shown at once,
  // with no script sent.
  shell::headless::HeadlessApp bare(shell::Builder{}, shell::headless::test_context());
  show_main_window(bare.handle());
  EXPECT_TRUE(bare.backend().window("main")->snapshot().visible);
  EXPECT_TRUE(bare.backend().window("main")->scripts().empty());
}

TEST(ShowFallbackTest, AsksThePageOnceUnlessItReportedReady) {
  // Both readiness values run on a fresh app each, so one case cannot leave state for the other.
  for (bool ready : {false, true}) {
    auto test_app = start_test_app();
    auto main = test_app->main();
    test_app->handle().state<WebviewReady>()->value = ready;
    auto before = main->scripts().size();
    // A zero delay keeps the test from sleeping kShowFallbackDelay.
    show_fallback_after_start(test_app->handle(), std::chrono::milliseconds(0));
    EXPECT_EQ(scripts_from(*main, before), ready ? std::vector<std::string>{} : std::vector<std::string>{kShowRequest});
    // Neither case shows the window: not ready only sends the request, and ready skips the show
    // entirely.
    EXPECT_FALSE(main->snapshot().visible);
  }
}

// Two monitors side by side: A, the primary at scale 1, and B at scale 1.5 starting where A ends
// at x=1920.
class DockGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_app_ = start_test_app(testing::quiet_hooks(), [this](shell::headless::HeadlessBackend& backend) {
      // The second argument makes the first listed monitor, A, the primary.
      backend.set_monitors({primary_, right_}, 0);
    });
    window_ = test_app_->handle().get_window("main");
    guard_ = test_app_->handle().state<window_guard::WindowGuardState>();
  }
  const shell::Monitor primary_{"A", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0};
  const shell::Monitor right_{"B", {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1400}, 1.5};
  std::unique_ptr<testing::TestApp> test_app_;
  std::shared_ptr<shell::Window> window_;
  std::shared_ptr<window_guard::WindowGuardState> guard_;
};

TEST_F(DockGeometryTest, SetUpRemembersTheMonitorItDockedTo) {
  auto id = guard_->with_fields([](window_guard::GuardFields& fields) { return fields.last_monitor_id; });
  // The remembered id is A written as x,y,width,height@scale, as monitor_id writes it.
  EXPECT_EQ(id, "0,0,1920,1080@1");
  EXPECT_EQ(last_anchored_monitor(test_app_->handle())->name, "A");
}

TEST_F(DockGeometryTest, ParkedWindowWithAutomaticTargetReturnsToTheLastAnchoredMonitor) {
  remember_anchored_monitor(test_app_->handle(), right_);
  // (-32000,-32000) lies on no monitor, so "auto" cannot use the window's own monitor and falls
  // back to the one remembered just above.
  ASSERT_TRUE(window_->set_position({-32000, -32000}).ok());
  auto chosen = choose_dock_geometry(test_app_->handle(), *window_, "auto", 345);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->first.name, "B");
  // 542 is the docked width at scale 1.5 for panel width 345, and 3938 is B's right edge 4480
  // minus 542, over B's full height 1440.
  EXPECT_EQ(chosen->second, (DockRect{3938, 0, 542, 1440}));
}

TEST_F(DockGeometryTest, UnpluggedTargetFallsBackToThePrimaryMonitor) {
  // This id matches no connected monitor, so the choice falls back to the primary A.
  auto chosen = choose_dock_geometry(test_app_->handle(), *window_, "5000,0,1920,1080@1", 345);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->first.name, "A");
}

TEST_F(DockGeometryTest, ReDockUsesTheGuardsWidthAndTarget) {
  guard_->with_fields([&](window_guard::GuardFields& fields) {
    fields.panel_width = 400;
    fields.target_monitor = monitor_id(right_);
  });
  // reanchor_main_window takes the width and target from the guard fields set above rather than
  // from its arguments.
  ASSERT_TRUE(reanchor_main_window(test_app_->handle(), *window_));
  auto state = test_app_->main()->snapshot();
  // 624 is (400 + 16) × 1.5, the same rule that gives 542 for width 345; the window's right edge
  // meets B's at 4480.
  EXPECT_EQ(state.position, (shell::PhysicalPosition{1920 + 2560 - 624, 0}));
  EXPECT_EQ(state.size, (shell::PhysicalSize{624, 1440}));
  EXPECT_EQ(last_anchored_monitor(test_app_->handle())->name, "B");
}

TEST_F(DockGeometryTest, ProbeTellsOnScreenAndAnchored) {
  struct Case {
    shell::PhysicalPosition position;
    shell::PhysicalSize size;
    bool on_screen, anchored;
  };
  // All cases are on A, whose docked place is (1559,0); anchored allows up to 2 pixels of offset,
  // and on-screen needs more than half of the 361-pixel width visible: at -180 181 pixels remain,
  // at -181 only 180.
  const Case cases[] = {
      {{1559, 0}, {361, 1080}, true, true},
      {{1557, 2}, {361, 1080}, true, true},    // 2 pixels off counts as docked
      {{1556, 0}, {361, 1080}, true, false},   // 3 pixels does not
      {{-180, 0}, {361, 1080}, true, false},   // just over half on screen
      {{-181, 0}, {361, 1080}, false, false},  // just under
      {{-32000, -32000}, {361, 1080}, false, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(window_->set_position(c.position).ok());
    ASSERT_TRUE(window_->set_size(c.size).ok());
    auto probe = probe_main_window(test_app_->handle(), *window_);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->on_screen, c.on_screen) << c.position.x;
    EXPECT_EQ(probe->anchored, c.anchored) << c.position.x;
  }
  // With no monitors the probe has nothing to measure against and answers nothing.
  test_app_->backend().set_monitors({});
  EXPECT_FALSE(probe_main_window(test_app_->handle(), *window_));
}

TEST_F(DockGeometryTest, StoppedGuardLeavesTheWindowWhereItIs) {
  ASSERT_TRUE(window_->set_position({100, 100}).ok());
  // A stopped guard makes reanchor_if_needed a no-op, so even a window far from its edge stays
  // put.
  guard_->stopped = true;
  reanchor_if_needed(test_app_->handle(), *window_, "show");
  EXPECT_EQ(test_app_->main()->snapshot().position, (shell::PhysicalPosition{100, 100}));
}

}  // namespace
}  // namespace app
