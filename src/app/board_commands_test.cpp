// Proves the board window's commands and events against the recording headless windows: raising
// (restored without focus, always-on-top, the panel re-asserted above it, focused), putting away
// (the session ends first, also without a board), the shadow command's first call, the close
// request turned into a hide, and the 400 ms in which a focus gain of the hidden panel asks for
// no show.

#include "app/board_commands.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/test_app.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using shell::headless::HeadlessWindow;
using testing::kShowRequest;
using testing::scripts_from;
using testing::start_test_app;

constexpr char kNotFound[] = "webview `integrated-board` not found";

shell::WindowEvent event_of(shell::WindowEventKind kind, bool focused = false) {
  shell::WindowEvent event;
  event.kind = kind;
  event.focused = focused;
  return event;
}

// The calls `window` received since the first `from` of them.
std::vector<std::string> calls_from(const HeadlessWindow& window, std::size_t from) {
  auto calls = window.calls();
  return {calls.begin() + static_cast<long>(std::min(from, calls.size())), calls.end()};
}

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { test_app_ = start_test_app(); }

  std::shared_ptr<HeadlessWindow> create_board() {
    shell::WindowConfig config;
    config.label = kIntegratedBoardLabel;
    config.visible = false;
    backend().on_main([&] { ASSERT_TRUE(app().create_window(config).ok()); });
    return backend().window(kIntegratedBoardLabel);
  }
  // The panel shown and pinned on top, as the dock leaves it.
  void show_pinned_panel() {
    backend().on_main([&] {
      ASSERT_TRUE(test_app_->main()->show().ok());
      ASSERT_TRUE(test_app_->main()->set_always_on_top(true).ok());
    });
  }
  // Runs what the window events set off, and what that sets off in turn, well past the longest
  // chain the board's rules allow.
  void settle() {
    for (int turn = 0; turn < 2 * kPanelRestackTries + 8; ++turn) backend().drain();
  }
  bool panel_above_board() const {
    auto order = test_app_->backend().stacking();
    auto panel = std::find(order.begin(), order.end(), "main");
    auto board = std::find(order.begin(), order.end(), kIntegratedBoardLabel);
    return panel != order.end() && (board == order.end() || board < panel);
  }
  std::string stacking_text() const {
    std::string text = "stacking, bottom to top:";
    for (const auto& label : test_app_->backend().stacking()) text += " " + label;
    return text;
  }
  shell::headless::HeadlessBackend& backend() { return test_app_->backend(); }
  shell::AppHandle app() const { return test_app_->handle(); }
  base::Result<shell::Json> on_main(base::Result<shell::Json> (*command)(const shell::AppHandle&)) {
    std::optional<base::Result<shell::Json>> result;
    backend().on_main([&] { result.emplace(command(app())); });
    return std::move(*result);
  }

  std::unique_ptr<testing::TestApp> test_app_;
};

TEST_F(BoardTest, WithoutABoardEveryCommandAnswersNotFoundAndPuttingAwayStillEndsTheSession) {
  struct Case {
    base::Result<shell::Json> (*command)(const shell::AppHandle&);
    bool ends_session;
  };
  const Case cases[] = {
      {focus_integrated_board_window, false},
      {enable_integrated_board_native_shadow, false},
      {hide_integrated_board_window, true},
      {minimize_integrated_board_window, true},
  };
  for (const auto& c : cases) {
    auto before = test_app_->main()->scripts().size();
    auto result = on_main(c.command);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kNotFound);
    auto told = scripts_from(*test_app_->main(), before);
    EXPECT_EQ(told, c.ends_session ? std::vector<std::string>{kBoardClosedScript} : std::vector<std::string>{});
  }
  EXPECT_TRUE(test_app_->suppress_focus_restore->load());
}

TEST_F(BoardTest, FocusRestoresWithoutFocusRaisesAboveAndKeepsThePanelOnTop) {
  auto board = create_board();
  backend().on_main([&] { ASSERT_TRUE(board->minimize().ok()); });
  auto main_before = test_app_->main()->calls().size();
  auto board_before = board->calls().size();
  ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
  backend().drain();  // the board's focus event, which asks the panel's page for a check
  // The focus event finds the board pinned already and leaves it so.
  EXPECT_EQ(calls_from(*board, board_before),
            (std::vector<std::string>{"is_minimized", "show_without_focus", "show", "unminimize", "set_always_on_top",
                                      "set_focus", "is_always_on_top"}));
  // The panel is re-asserted after the board took the focus, which raises it on X11.
  auto state = board->snapshot();
  EXPECT_TRUE(state.visible && state.always_on_top && state.focused && !state.minimized);
  // The board's focus event puts the panel above it once more: the window manager may raise the
  // board when it hands it the focus, after the raise had put the panel on top.
  EXPECT_EQ(calls_from(*test_app_->main(), main_before),
            (std::vector<std::string>{"is_minimized", "set_always_on_top", "set_always_on_top", "eval", "is_minimized",
                                      "set_always_on_top", "set_always_on_top"}));
  EXPECT_TRUE(test_app_->main()->snapshot().always_on_top);

  // A minimized panel is not re-asserted.
  backend().on_main([&] { ASSERT_TRUE(test_app_->main()->minimize().ok()); });
  main_before = test_app_->main()->calls().size();
  ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
  backend().drain();
  EXPECT_EQ(calls_from(*test_app_->main(), main_before),
            (std::vector<std::string>{"is_minimized", "eval", "is_minimized"}));
}

TEST_F(BoardTest, HideAndMinimizeEndTheSessionThenPutTheBoardAway) {
  auto board = create_board();
  ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
  ASSERT_TRUE(on_main(minimize_integrated_board_window).ok());
  EXPECT_TRUE(board->snapshot().minimized);
  EXPECT_FALSE(board->snapshot().always_on_top);
  ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
  ASSERT_TRUE(on_main(hide_integrated_board_window).ok());
  EXPECT_FALSE(board->snapshot().visible);
  auto told = test_app_->main()->scripts();
  EXPECT_EQ(std::count(told.begin(), told.end(), std::string(kBoardClosedScript)), 2);

  board->set_failing(true);
  auto failed = on_main(hide_integrated_board_window);
  board->set_failing(false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "window call failed");
}

TEST_F(BoardTest, ShadowCommandRestoresAndPinsOnlyOnItsFirstCall) {
  auto board = create_board();
  backend().on_main([&] { ASSERT_TRUE(board->minimize().ok()); });
  auto applied = app().state<IntegratedBoardShadowApplied>();
  auto before = board->calls().size();
  ASSERT_TRUE(on_main(enable_integrated_board_native_shadow).ok());
  EXPECT_TRUE(applied->value.load());
  auto first = calls_from(*board, before);
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0], "unminimize");
  EXPECT_EQ(first[1], "set_always_on_top");
  backend().drain();  // the board's focus event
  before = board->calls().size();
  ASSERT_TRUE(on_main(enable_integrated_board_native_shadow).ok());
  EXPECT_EQ(calls_from(*board, before).front(), "is_minimized");
  EXPECT_TRUE(board->snapshot().focused);
}

TEST_F(BoardTest, RepaintRedrawsTheBoardAndDropsAFailure) {
  auto board = create_board();
  for (bool failing : {false, true}) {
    board->set_failing(failing);
    auto before = board->calls().size();
    backend().on_main([&] { repaint_integrated_board_window(*board); });
    EXPECT_EQ(calls_from(*board, before), (std::vector<std::string>{"repaint"})) << failing;
  }
}

TEST_F(BoardTest, BoardEventsFollowTheirRules) {
  auto board = create_board();
  ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
  backend().drain();
  auto main = test_app_->main();

  auto before = board->calls().size();
  backend().send_window_event(kIntegratedBoardLabel, event_of(shell::WindowEventKind::resized));
  backend().drain();
  EXPECT_EQ(calls_from(*board, before), (std::vector<std::string>{"is_minimized", "repaint"}));
  backend().on_main([&] { ASSERT_TRUE(board->minimize().ok()); });
  before = board->calls().size();
  backend().send_window_event(kIntegratedBoardLabel, event_of(shell::WindowEventKind::resized));
  backend().drain();
  EXPECT_EQ(calls_from(*board, before), (std::vector<std::string>{"is_minimized"}));

  auto scripts_before = main->scripts().size();
  backend().send_window_event(kIntegratedBoardLabel, event_of(shell::WindowEventKind::focused, true));
  backend().drain();
  EXPECT_EQ(scripts_from(*main, scripts_before), (std::vector<std::string>{kOutsideInteractionCheckScript}));
  auto main_before = main->calls().size();
  backend().send_window_event(kIntegratedBoardLabel, event_of(shell::WindowEventKind::focused, false));
  backend().drain();
  EXPECT_FALSE(board->snapshot().always_on_top);
  EXPECT_EQ(calls_from(*main, main_before), std::vector<std::string>{}) << "losing the focus leaves the panel alone";

  // The close request hides the board, which stays alive; only its destruction clears the mark.
  ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
  backend().drain();
  auto applied = app().state<IntegratedBoardShadowApplied>();
  applied->value = true;
  scripts_before = main->scripts().size();
  backend().on_main([&] { ASSERT_TRUE(board->close().ok()); });
  backend().drain();
  EXPECT_EQ(app().get_window(kIntegratedBoardLabel).get(), board.get());
  EXPECT_FALSE(board->snapshot().visible);
  EXPECT_FALSE(board->snapshot().always_on_top);
  EXPECT_EQ(scripts_from(*main, scripts_before), (std::vector<std::string>{kBoardClosedScript}));
  EXPECT_TRUE(applied->value.load());
  EXPECT_EQ(test_app_->quit_source(), std::nullopt);
  backend().on_main([&] { ASSERT_TRUE(board->destroy().ok()); });
  backend().drain();
  EXPECT_FALSE(applied->value.load());
}

// The window manager's move grab takes the focus from the board for the drag and gives it back
// when the drag ends; a board clicked into after another program had the focus gets it back too.
TEST_F(BoardTest, TheFocusComingBackPinsAShownBoardOnTopAgainWithThePanelAboveIt) {
  struct Case {
    const char* what;
    void (*meanwhile)(HeadlessWindow& board);
    bool pinned_again;
  };
  const Case cases[] = {
      {"the drag ends", [](HeadlessWindow&) {}, true},
      {"hidden before the focus came back", [](HeadlessWindow& board) { ASSERT_TRUE(board.hide().ok()); }, false},
      {"minimized before the focus came back", [](HeadlessWindow& board) { ASSERT_TRUE(board.minimize().ok()); },
       false},
  };
  auto board = create_board();
  show_pinned_panel();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
    settle();
    ASSERT_TRUE(board->snapshot().always_on_top);
    backend().send_window_event(kIntegratedBoardLabel, event_of(shell::WindowEventKind::focused, false));
    settle();
    EXPECT_FALSE(board->snapshot().always_on_top);
    backend().on_main([&] { c.meanwhile(*board); });
    backend().send_window_event(kIntegratedBoardLabel, event_of(shell::WindowEventKind::focused, true));
    settle();
    EXPECT_EQ(board->snapshot().always_on_top, c.pinned_again);
    EXPECT_TRUE(panel_above_board()) << stacking_text();
  }
}

// The board can rise above the panel after its raise has put the panel on top: the window manager
// activates it late, the board's page shows and focuses its own window, the user clicks into it.
// Whenever the window manager stacks the board above the shown panel, the panel goes back on top.
TEST_F(BoardTest, ThePanelGoesBackAboveTheBoardWheneverTheWindowManagerStacksTheBoardOverIt) {
  struct Case {
    const char* what;
    void (*panel)(HeadlessWindow& main);
    bool panel_raised;
  };
  const Case cases[] = {
      {"shown panel", [](HeadlessWindow&) {}, true},
      {"minimized panel", [](HeadlessWindow& main) { ASSERT_TRUE(main.minimize().ok()); }, false},
      {"hidden panel", [](HeadlessWindow& main) { ASSERT_TRUE(main.hide().ok()); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_app_ = start_test_app();
    auto board = create_board();
    show_pinned_panel();
    ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
    settle();
    ASSERT_TRUE(panel_above_board()) << stacking_text();
    backend().on_main([&] { c.panel(*test_app_->main()); });
    settle();
    auto before = test_app_->main()->calls().size();
    backend().raise_by_window_manager(kIntegratedBoardLabel);
    settle();
    auto asked = calls_from(*test_app_->main(), before);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "set_always_on_top") > 0, c.panel_raised);
    if (c.panel_raised) {
      EXPECT_TRUE(panel_above_board()) << stacking_text();
    }
  }
}

TEST_F(BoardTest, AWindowManagerThatKeepsThePanelBelowIsAskedAFewTimesUntilTheBoardIsRaisedAgain) {
  auto board = create_board();
  show_pinned_panel();
  ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
  settle();
  backend().refuse_raises("main");
  auto pins = [&] {
    auto calls = test_app_->main()->calls();
    return std::count(calls.begin(), calls.end(), "set_always_on_top");
  };
  auto before = pins();
  backend().raise_by_window_manager(kIntegratedBoardLabel);
  settle();
  EXPECT_EQ(pins() - before, kPanelRestackTries);
  settle();
  EXPECT_EQ(pins() - before, kPanelRestackTries) << "the panel is asked again and again";
  EXPECT_FALSE(panel_above_board());

  before = pins();
  ASSERT_TRUE(on_main(focus_integrated_board_window).ok());
  settle();
  EXPECT_GT(pins() - before, kPanelRestackTries) << "a raise of the board renews the tries";
  auto after_raise = pins();
  settle();
  EXPECT_EQ(pins(), after_raise);
}

TEST_F(BoardTest, FocusOfTheHiddenPanelAsksNoShowWithin400MsOfASessionEnd) {
  create_board();
  auto main = test_app_->main();
  auto focus_main = [&] {
    auto before = main->scripts().size();
    backend().send_window_event("main", event_of(shell::WindowEventKind::focused, true));
    backend().drain();
    return scripts_from(*main, before);
  };
  ASSERT_TRUE(on_main(hide_integrated_board_window).ok());
  EXPECT_TRUE(focus_main().empty());
  std::this_thread::sleep_for(kBoardSessionFocusGrace + 150ms);
  EXPECT_EQ(focus_main(), (std::vector<std::string>{kShowRequest}));
}

}  // namespace
}  // namespace app
