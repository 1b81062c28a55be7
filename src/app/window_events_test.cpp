// Proves the window-event rules of the panel: a focus gain of the hidden panel asks its page to
// show unless a hide just happened, and a close request takes the quit path. The board's events
// are proved with its commands (board_commands_test.cpp).

#include "app/window_events.h"

#include <thread>

#include <gtest/gtest.h>

#include "app/test_app.h"
#include "app/app_state.h"
#include "app/main_window.h"

namespace app {
namespace {

using testing::kShowRequest;
using testing::scripts_from;
using testing::eventually;
using testing::start_test_app;

// Only the kind and the gained flag are set; every other event field keeps its default.
shell::WindowEvent focus_event(bool gained) {
  shell::WindowEvent event;
  event.kind = shell::WindowEventKind::focused;
  event.focused = gained;
  return event;
}

TEST(MainWindowFocusTest, OnlyAFocusGainOfTheHiddenUnsuppressedPanelAsksForAShow) {
  struct Case {
    const char* what;
    bool gained, suppressed, visible;
    bool asks;
  };
  // Only the first row meets all three conditions for a show (focus gained, no suppression, hidden
  // panel); each other row breaks exactly one of them.
  const Case cases[] = {
      {"hidden panel gains focus", true, false, false, true},
      {"suppressed after a hide", true, true, false, false},
      {"visible panel", true, false, true, false},
      {"focus lost", false, false, false, false},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh app, so a window shown or a flag set in one row cannot leak into the
    // next.
    auto test_app = start_test_app();
    auto main = test_app->main();
    if (c.visible) {
      ASSERT_TRUE(main->show().ok());
    }
    test_app->suppress_focus_restore->store(c.suppressed);
    // Scripts already sent before the event are counted and skipped, so only the event's own
    // scripts are compared.
    auto before = main->scripts().size();
    test_app->backend().send_window_event("main", focus_event(c.gained));
    test_app->backend().drain();
    EXPECT_EQ(scripts_from(*main, before), c.asks ? std::vector<std::string>{kShowRequest} : std::vector<std::string>{})
        << c.what;
  }
}

TEST(MainWindowFocusTest, FailedVisibilityQueryAsksNothing) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  // While the window fails, the visibility query fails too, and the handler treats that as nothing
  // to do.
  main->set_failing(true);
  test_app->backend().send_window_event("main", focus_event(true));
  test_app->backend().drain();
  main->set_failing(false);
  EXPECT_TRUE(main->scripts().empty());
}

TEST(MainWindowFocusTest, FocusWithinTheGraceAfterAHideAsksNothingAndLaterItDoes) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  test_app->handle().state<WebviewReady>()->value = true;
  show_main_window(test_app->handle());
  test_app->backend().drain();

  auto before = main->scripts().size();
  // The tray's hide starts the grace period, and the focus gain sent right after it falls inside
  // that period.
  test_app->backend().click_menu_item("main-tray", "hide");
  test_app->backend().send_window_event("main", focus_event(true));
  test_app->backend().drain();
  EXPECT_FALSE(main->snapshot().visible);
  // The only script after the hide is its analytics report, so the focus gain produced no show
  // request.
  std::vector<std::string> analytics_only = scripts_from(*main, before);
  ASSERT_EQ(analytics_only.size(), 1u);
  EXPECT_EQ(analytics_only[0].find("tray_menu_hide") != std::string::npos, true);

  // Waiting for the grace period plus a margin lets the second focus gain ask for a show again.
  std::this_thread::sleep_for(kHideFocusGrace + std::chrono::milliseconds(150));
  test_app->backend().send_window_event("main", focus_event(true));
  test_app->backend().drain();
  auto after = scripts_from(*main, before);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1], kShowRequest);
}

// The window stays, so its page can store what it holds; the quit comes once it has answered.
TEST(MainWindowEventTest, CloseRequestKeepsTheWindowAndQuitsOnceThePageHasAnswered) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  ASSERT_TRUE(main->close().ok());
  test_app->backend().drain();
  EXPECT_FALSE(main->snapshot().destroyed);
  // The last script sent is the flush request with token 1, which the page must answer before any
  // quit.
  EXPECT_EQ(scripts_from(*main, main->scripts().size() - 1),
            std::vector<std::string>{"window.dispatchEvent(new CustomEvent(\"ombrelute-quit-flush\",{detail:{\"token\":1}}));"});
  EXPECT_EQ(test_app->quit_source(), std::nullopt);
  // The page answers with the same token, and the invoke itself returns null JSON.
  ASSERT_EQ(test_app->backend().invoke("main", "quit_flush_done", shell::Json{{"token", 1}}).get().json, nullptr);
  // The quit can come after the invoke returns, so it is awaited instead of checked at once.
  EXPECT_TRUE(eventually([&] { return test_app->quit_source() == "close-requested"; }));
  // Even after the quit has started, the handler has not destroyed the window.
  EXPECT_FALSE(main->snapshot().destroyed);
}

}  // namespace
}  // namespace app
