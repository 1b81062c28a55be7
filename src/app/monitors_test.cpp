// Proves the geometry vocabulary of the panel: monitor ids as the page and the settings see them,
// the docked rectangle for whole and fractional scales, short and narrow monitors, how a target
// setting picks a monitor (including one that was unplugged), and the two monitor commands.

#include "app/monitors.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/test_app.h"
#include "window_guard/dock.h"

namespace app {
namespace {

using shell::Monitor;
using window_guard::apply_window_rect;
using window_guard::DockRect;
using window_guard::dock_rect_for_monitor;
using window_guard::monitor_id;
using window_guard::nudge_window_position;
using window_guard::resolve_target_monitor;
using testing::start_test_app;

// A monitor at the given place; an empty name stands for a monitor the system gives no name.
Monitor monitor_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, double scale,
                   std::string name = "") {
  // An empty name becomes no name at all, matching a monitor the system leaves unnamed.
  std::optional<std::string> reported = name.empty() ? std::nullopt : std::optional<std::string>(name);
  // The same position and size fill both rectangle pairs of the Monitor.
  return Monitor{std::move(reported), {x, y}, {width, height}, {x, y}, {width, height}, scale};
}

// The scale is written in its shortest exact form: 1.0 as "1", and 0.1 + 0.2 keeps all its digits
// rather than rounding to 0.3.
TEST(MonitorIdTest, WritesGeometryAndShortestExactScale) {
  struct Case {
    Monitor monitor;
    const char* id;
  };
  const Case cases[] = {
      {monitor_at(0, 0, 1920, 1080, 1.0), "0,0,1920,1080@1"},
      {monitor_at(0, 0, 2560, 1440, 1.25), "0,0,2560,1440@1.25"},
      {monitor_at(1920, 0, 3840, 2160, 1.75), "1920,0,3840,2160@1.75"},
      {monitor_at(-1920, -200, 1920, 1080, 2.0), "-1920,-200,1920,1080@2"},
      {monitor_at(0, 0, 1366, 768, 0.1 + 0.2), "0,0,1366,768@0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(monitor_id(c.monitor), c.id);
}

TEST(DockRectTest, DocksAtTheRightEdgeOverTheFullHeight) {
  struct Case {
    const char* what;
    Monitor monitor;
    std::uint32_t panel_width;
    DockRect expected;
  };
  // Each expected width is (panel width + 16) × scale, rounded half away from zero: (345 + 16) ×
  // 1.25 = 451.25 gives 451, and 1949 = 2400 − 451. Heights stay at least 360 CSS pixels (450 at
  // 1.25), a panel wider than its monitor keeps x at the monitor's left edge, and 1e10 saturates
  // both sizes.
  const Case cases[] = {
      {"scale 1", monitor_at(0, 0, 1920, 1080, 1.0), 345, {1559, 0, 361, 1080}},
      {"scale 1.25", monitor_at(0, 0, 2400, 1350, 1.25), 345, {1949, 0, 451, 1350}},
      {"scale 1.5", monitor_at(0, 0, 1920, 1080, 1.5), 345, {1378, 0, 542, 1080}},
      {"scale 2", monitor_at(0, 0, 3840, 2160, 2.0), 345, {3118, 0, 722, 2160}},
      {"half rounds away from zero", monitor_at(0, 0, 1000, 800, 1.5), 1, {974, 0, 26, 800}},
      {"monitor left of and above the primary", monitor_at(-1920, -300, 1920, 1080, 1.0), 345,
       {-361, -300, 361, 1080}},
      {"shorter than 360 CSS pixels at scale 1", monitor_at(0, 0, 1024, 300, 1.0), 345, {663, 0, 361, 360}},
      {"shorter than 360 CSS pixels at scale 1.25", monitor_at(0, 0, 1024, 400, 1.25), 345, {573, 0, 451, 450}},
      {"wider than its monitor", monitor_at(100, 0, 1024, 768, 2.0), 600, {100, 0, 1232, 768}},
      {"a width beyond the unsigned range saturates", monitor_at(0, 0, 1920, 1080, 1e10), 345,
       {0, 0, 4294967295u, 4294967295u}},
  };
  for (const auto& c : cases) EXPECT_EQ(dock_rect_for_monitor(c.monitor, c.panel_width), c.expected) << c.what;
}

TEST(DockRectTest, ScaleThatIsNotANumberGivesAnEmptyWidthAndTheMinimumHeightOfOne) {
  // A NaN scale gives a width of 0, so x lands on the monitor's right edge 1920, while the height
  // keeps the monitor's 1080.
  DockRect rect = dock_rect_for_monitor(monitor_at(0, 0, 1920, 1080, std::nan("")), 345);
  EXPECT_EQ(rect.width, 0u);
  EXPECT_EQ(rect.x, 1920);
  EXPECT_EQ(rect.height, 1080u);
}

class MonitorAppTest : public ::testing::Test {
 protected:
  // The primary monitor is the second one; the window "main" sits on the first at start.
  void SetUp() override {
    test_app_ = start_test_app(testing::quiet_hooks(), [this](shell::headless::HeadlessBackend& backend) {
      // The second argument makes primary_ the primary; twin_ shares its geometry and scale, so
      // both have the id "0,0,2560,1440@1".
      backend.set_monitors({left_, primary_, twin_}, 1);
    });
  }
  const Monitor left_ = monitor_at(-1920, 0, 1920, 1080, 1.25, "DP-1");
  const Monitor primary_ = monitor_at(0, 0, 2560, 1440, 1.0, "");
  const Monitor twin_ = monitor_at(0, 0, 2560, 1440, 1.0, "HDMI-1");  // same id as the primary
  std::unique_ptr<testing::TestApp> test_app_;
};

TEST_F(MonitorAppTest, TargetSettingPicksItsMonitorWithFallbacks) {
  auto window = test_app_->handle().get_window("main");
  ASSERT_TRUE(window);
  // Set-up docked the window on the primary monitor (the window held no other at start).
  ASSERT_EQ(window->set_position({-400, 100}).ok(), true);
  test_app_->backend().drain();

  struct Case {
    std::optional<std::string_view> target;
    std::optional<Monitor> expected;
  };
  // Targets are trimmed of spaces and tabs; no target, an empty one and "auto" pick the window's
  // monitor, "primary" the primary, and an exact id its monitor. Anything else, including a stale
  // scale, an unplugged monitor, other letter case or a name, falls back to the primary.
  const Case cases[] = {
      {std::nullopt, left_},
      {"", left_},
      {"  auto\t", left_},
      {"primary", primary_},
      {"  primary ", primary_},
      {"-1920,0,1920,1080@1.25", left_},
      {" -1920,0,1920,1080@1.25 ", left_},
      {"-1920,0,1920,1080@1", primary_},   // the same monitor before it was rescaled
      {"5000,0,1920,1080@1", primary_},    // a monitor that was unplugged
      {"AUTO", primary_},                  // letter case matters: an id that matches nothing
      {"Primary", primary_},
      {"DP-1", primary_},                  // names are never matched
      {"0,0,2560,1440@1", primary_},       // of two equal ids, the first listed
  };
  for (const auto& c : cases) {
    auto found = resolve_target_monitor(test_app_->handle(), *window, c.target);
    ASSERT_TRUE(found.has_value()) << c.target.value_or("(none)");
    EXPECT_EQ(found->name, c.expected->name) << c.target.value_or("(none)");
    EXPECT_EQ(monitor_id(*found), monitor_id(*c.expected)) << c.target.value_or("(none)");
  }
}

TEST_F(MonitorAppTest, WindowOffEveryMonitorFallsBackToThePrimaryAndNoPrimaryGivesNone) {
  auto window = test_app_->handle().get_window("main");
  ASSERT_TRUE(window->set_position({-32000, -32000}).ok());
  EXPECT_EQ(resolve_target_monitor(test_app_->handle(), *window, "auto")->name, primary_.name);

  // Index 5 is beyond the single monitor listed, so there is no primary and every fallback comes
  // up empty.
  test_app_->backend().set_monitors({left_}, 5);
  // The window lies on no monitor and there is no primary, so even "auto" finds nothing.
  EXPECT_FALSE(resolve_target_monitor(test_app_->handle(), *window, "auto").has_value());
  EXPECT_FALSE(resolve_target_monitor(test_app_->handle(), *window, "primary").has_value());
  EXPECT_FALSE(resolve_target_monitor(test_app_->handle(), *window, "-1920,0,1920,1080@2").has_value());
}

TEST_F(MonitorAppTest, ListMonitorsAnswersEveryMonitorWithItsPrimaryMark) {
  auto listed = list_monitors(test_app_->handle());
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The unnamed primary answers "name":null, and twin_ is marked primary too because its id equals
  // the primary's.
  EXPECT_EQ(shell::to_json_text(listed.value()),
            R"([{"id":"-1920,0,1920,1080@1.25","name":"DP-1","width":1920,"height":1080,"scaleFactor":1.25,"isPrimary":false},)"
            R"({"id":"0,0,2560,1440@1","name":null,"width":2560,"height":1440,"scaleFactor":1.0,"isPrimary":true},)"
            R"({"id":"0,0,2560,1440@1","name":"HDMI-1","width":2560,"height":1440,"scaleFactor":1.0,"isPrimary":true}])");

  // Index 7 names no listed monitor, so no primary id exists and every entry answers false.
  test_app_->backend().set_monitors({left_, primary_}, 7);  // the primary query finds none
  listed = list_monitors(test_app_->handle());
  ASSERT_TRUE(listed.ok());
  for (const auto& info : listed.value()) EXPECT_EQ(info["isPrimary"], false);
}

TEST_F(MonitorAppTest, CursorPositionKeepsNegativeCoordinates) {
  // Coordinates left of and above the primary stay negative in the answer.
  test_app_->backend().set_cursor({-1500, -20});
  auto position = get_global_cursor_position(test_app_->handle());
  ASSERT_TRUE(position.ok());
  EXPECT_EQ(shell::to_json_text(position.value()), "[-1500,-20]");
}

TEST(ListMonitorsTest, WithoutTheMainWindowAnswersItsError) {
  auto test_app = start_test_app(testing::quiet_hooks(),
                                 [](shell::headless::HeadlessBackend& backend) { backend.fail_window_creation("main"); });
  auto listed = list_monitors(test_app->handle());
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "main window not found");
}

TEST_F(MonitorAppTest, ApplyingARectangleMovesSizesRaisesAndNudges) {
  auto main = test_app_->main();
  auto window = test_app_->handle().get_window("main");
  auto calls_before = main->calls().size();
  ASSERT_TRUE(apply_window_rect(*window, DockRect{10, 20, 300, 400}).ok());
  auto calls = main->calls();
  std::vector<std::string> made(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end());
  // The window guard's move hook answers the move events on the main thread, so its own calls
  // may fall between ours: ours must all be there, in this order.
  const std::vector<std::string> ours{"set_position", "set_size",       "set_always_on_top", "is_maximized",
                                      "is_minimized", "outer_position", "set_position",      "set_position"};
  // Each expected call is searched from just after the previous match, so the guard's calls may
  // fall in between while our order is still enforced.
  auto next = made.begin();
  for (const auto& call : ours) {
    next = std::find(next, made.end(), call);
    ASSERT_NE(next, made.end()) << "missing " << call << " in order";
    ++next;
  }
  auto state = main->snapshot();
  EXPECT_EQ(state.position, (shell::PhysicalPosition{10, 20}));
  EXPECT_EQ(state.size, (shell::PhysicalSize{300, 400}));
  EXPECT_TRUE(state.always_on_top);

  main->set_failing(true);
  // With every window call failing, apply_window_rect stops and answers the fixed error text.
  auto failed = apply_window_rect(*window, DockRect{0, 0, 1, 1});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "window call failed");
}

TEST_F(MonitorAppTest, NudgeLeavesMinimizedAndMaximizedWindowsAlone) {
  auto main = test_app_->main();
  auto window = test_app_->handle().get_window("main");
  for (bool minimize : {true, false}) {
    // Each pass leaves the window minimized or maximized, and the nudge must make no move in that
    // state; the window is restored afterwards so the next pass starts normal.
    ASSERT_TRUE((minimize ? window->minimize() : window->maximize()).ok());
    auto before = main->calls().size();
    nudge_window_position(*window);
    auto calls = main->calls();
    EXPECT_EQ(std::count(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(), "set_position"), 0);
    (void)window->unminimize();
    (void)window->unmaximize();
  }
}

}  // namespace
}  // namespace app
