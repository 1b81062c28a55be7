// The quit path: from each source the perf log gets the begin line, then board-cleaned,
// exit-requested and exit with the first source and their milliseconds; the board window is
// taken down first; two quits write two begin lines and count from the first. A quit from the
// tray menu or a close request first asks every page to store what it holds and waits on the loop
// for the answers, or for a page that never answers at most kQuitFlushWait.
#include "app/quit.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "perf_diag/log_file.h"
#include "perf_diag/perf_state.h"
#include "shell/headless/headless_app.h"
#include "window_guard/window_guard_state.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using shell::headless::HeadlessApp;

// Runs a headless app with the real command dispatcher and run-event handler; ended_with_ stays -1
// until something calls the process end.
class QuitTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by process id and test name, so no two tests share a perf log; removing
    // it first keeps lines from an earlier run out of the count.
    folder_ = std::filesystem::temp_directory_path() /
              ("ombrelute-quit-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    perf_diag::set_local_data_folder(folder_);
    // end_process(0), called by quit_app or on_run_event, then records the code instead of ending
    // the test binary.
    set_process_end([this](int code) { ended_with_ = code; });
  }
  void TearDown() override {
    perf_diag::set_local_data_folder(std::nullopt);
    // Puts back an immediate exit, so code running after this test ends the process as the program
    // would.
    set_process_end([](int code) { std::_Exit(code); });
    std::filesystem::remove_all(folder_);
  }

  // The quit lines of the perf log, with their time stamps and milliseconds taken off.
  std::vector<std::string> quit_lines() const {
    std::ifstream in(folder_ / "logs" / "perf.log");
    std::vector<std::string> lines;
    // Keeps only quit lines: two leading fields (the time stamps), then the step and source, then
    // an optional ms field.
    std::regex pattern(R"(^\S+ \S+ (quit step=\S+ source=\S+)( ms=\d+)?$)");
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      // The ms value becomes a bare " ms" marker, so expectations check that it is there, not its
      // number.
      if (std::regex_match(line, match, pattern)) lines.push_back(match[1].str() + (match[2].matched ? " ms" : ""));
    }
    return lines;
  }

  HeadlessApp start(bool with_guard = true) {
    shell::Builder builder;
    // Setup registers the perf state, and the window guard state unless with_guard is false;
    // quit_app skips the guard when it is missing.
    builder.invoke_handler(dispatch_command).setup([with_guard](const shell::AppHandle& app) {
      app.manage(std::make_shared<perf_diag::PerfState>());
      if (with_guard) app.manage(std::make_shared<window_guard::WindowGuardState>());
      return base::Result<void>();
    });
    // on_run_event is the run-event handler, so the exit-requested and exit lines and the final
    // end_process come from the real handler.
    return HeadlessApp(std::move(builder), shell::headless::test_context(), on_run_event);
  }

  std::filesystem::path folder_;
  int ended_with_ = -1;
};

TEST_F(QuitTest, EachSourceWritesTheFourLinesInOrder) {
  for (const char* source : {"js", "tray", "close-requested"}) {
    // Each source starts from an empty log folder and an unset exit code, so one pass's lines
    // cannot satisfy the next.
    std::filesystem::remove_all(folder_);
    ended_with_ = -1;
    auto app = start();
    if (std::string(source) == "js") {
      // The js source goes through the quit_application command, which answers null; the other
      // sources call quit_app directly on the main thread.
      EXPECT_EQ(app.backend().invoke("main", "quit_application").get().json, nullptr);
    } else {
      app.backend().on_main([&] { quit_app(app.handle(), source); });
    }
    app.join();
    EXPECT_EQ(ended_with_, 0) << source;
    std::string s = source;
    EXPECT_THAT(quit_lines(), testing::ElementsAre("quit step=begin source=" + s, "quit step=board-cleaned source=" + s + " ms",
                                                   "quit step=exit-requested source=" + s + " ms",
                                                   "quit step=exit source=" + s + " ms"))
        << source;
    EXPECT_TRUE(app.handle().state<window_guard::WindowGuardState>()->stopped.load());
  }
}

TEST_F(QuitTest, TwoQuitsWriteTwoBeginLinesAndKeepTheFirstSource) {
  auto app = start();
  app.backend().on_main([&] {
    // Both quits run in one main-thread turn: the second writes its own begin line, but every step
    // after it keeps the first source, tray.
    quit_app(app.handle(), "tray");
    quit_app(app.handle(), "close-requested");
  });
  app.join();
  EXPECT_THAT(quit_lines(),
              testing::ElementsAre("quit step=begin source=tray", "quit step=board-cleaned source=tray ms",
                                   "quit step=begin source=close-requested", "quit step=board-cleaned source=tray ms",
                                   "quit step=exit-requested source=tray ms", "quit step=exit source=tray ms"));
}

TEST_F(QuitTest, TheBoardWindowIsTakenDownBeforeBoardCleaned) {
  auto app = start(/*with_guard=*/false);
  auto& backend = app.backend();
  ASSERT_EQ(backend.invoke("main", "plugin:webview|create_webview_window", shell::Json{{"options", {{"label", "integrated-board"}}}})
                .get()
                .kind,
            shell::Answer::Kind::json);
  auto board = backend.window("integrated-board");
  (void)board->maximize();
  (void)board->set_always_on_top(true);
  // The calls made before the quit (creation, maximize, always on top) are skipped by their count,
  // so only the quit's calls are compared.
  auto calls_before = board->calls().size();
  backend.on_main([&] { quit_app(app.handle(), "tray"); });
  app.join();
  auto calls = board->calls();
  std::vector<std::string> quit_calls(calls.begin() + static_cast<long>(calls_before), calls.end());
  // The board is maximized here, so is_maximized answers true and unmaximize follows; a board that
  // was not maximized would show no unmaximize call.
  EXPECT_THAT(quit_calls, testing::ElementsAre("set_always_on_top", "is_maximized", "unmaximize", "hide"));
  auto state = board->snapshot();
  EXPECT_FALSE(state.always_on_top);
  EXPECT_FALSE(state.maximized);
  EXPECT_FALSE(state.visible);
  EXPECT_EQ(quit_lines().size(), 4u);
}

TEST_F(QuitTest, FailingBoardCallsDoNotStopTheQuit) {
  auto app = start();
  auto& backend = app.backend();
  ASSERT_EQ(backend.invoke("main", "plugin:webview|create_webview_window", shell::Json{{"options", {{"label", "integrated-board"}}}})
                .get()
                .kind,
            shell::Answer::Kind::json);
  // Every board call now fails, yet quit_app ignores each result, so the exit code is still 0 and
  // all four lines are written.
  backend.window("integrated-board")->set_failing(true);
  backend.on_main([&] { quit_app(app.handle(), "js"); });
  app.join();
  EXPECT_EQ(ended_with_, 0);
  EXPECT_EQ(quit_lines().size(), 4u);
}

// The request every page gets before a quit it did not ask for.
std::string flush_request(std::uint64_t token) {
  // Mirrors the script that quit_after_page_flush builds: the event name and a detail object
  // holding only the token.
  return "window.dispatchEvent(new CustomEvent(\"ombrelute-quit-flush\",{detail:{\"token\":" + std::to_string(token) +
         "}}));";
}

class QuitFlushTest : public QuitTest {
 protected:
  // Opens the board window too, and starts a quit from `source`.
  static void open_board_and_quit(HeadlessApp& app, const char* source = "tray") {
    EXPECT_EQ(app.backend()
                  .invoke("main", "plugin:webview|create_webview_window", shell::Json{{"options", {{"label", "integrated-board"}}}})
                  .get()
                  .kind,
              shell::Answer::Kind::json);
    // The quit starts on the main thread and returns at once, leaving the wait to the event loop.
    app.backend().on_main([&app, source] { quit_after_page_flush(app.handle(), source); });
  }
  static shell::Answer answer(HeadlessApp& app, const char* window, shell::Json args) {
    return app.backend().invoke(window, "quit_flush_done", std::move(args)).get();
  }
};

TEST_F(QuitFlushTest, EveryPageIsAskedAndTheQuitWaitsForAllAnswers) {
  auto app = start();
  open_board_and_quit(app);
  // The last script in each window is the request with token 1, the first token a fresh app's
  // flush state hands out.
  for (const char* label : {"main", "integrated-board"}) {
    auto scripts = app.backend().window(label)->scripts();
    ASSERT_FALSE(scripts.empty()) << label;
    EXPECT_EQ(scripts.back(), flush_request(1)) << label;
  }
  // No quit line yet: quit_app runs only after every answer or after the time limit.
  EXPECT_TRUE(quit_lines().empty());
  EXPECT_EQ(answer(app, "main", shell::Json{{"token", 1}}).json, nullptr);
  // The pause gives a quit that started too early time to reach the log, so this check shows that
  // one answer alone does not end the wait.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(quit_lines().empty()) << "the board has not answered yet";
  EXPECT_EQ(ended_with_, -1);

  auto answered = std::chrono::steady_clock::now();
  EXPECT_EQ(answer(app, "integrated-board", shell::Json{{"token", 1}}).json, nullptr);
  app.join();
  // The last answer, not the time limit, let the quit go on.
  EXPECT_LT(std::chrono::steady_clock::now() - answered, kQuitFlushWait);
  EXPECT_EQ(ended_with_, 0);
  EXPECT_THAT(quit_lines(), testing::ElementsAre("quit step=begin source=tray", "quit step=board-cleaned source=tray ms",
                                                 "quit step=exit-requested source=tray ms",
                                                 "quit step=exit source=tray ms"));
  EXPECT_TRUE(app.handle().state<window_guard::WindowGuardState>()->stopped.load());
}

TEST_F(QuitFlushTest, APageThatNeverAnswersDoesNotKeepTheProgramRunning) {
  // The clock starts before the app, so the time measured at join covers the whole wait.
  auto asked = std::chrono::steady_clock::now();
  auto app = start();
  open_board_and_quit(app, "close-requested");
  EXPECT_EQ(answer(app, "main", shell::Json{{"token", 1}}).json, nullptr);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(quit_lines().empty()) << "still waiting for the board";
  app.join();
  EXPECT_GE(std::chrono::steady_clock::now() - asked, kQuitFlushWait);
  EXPECT_EQ(ended_with_, 0);
  EXPECT_THAT(quit_lines(), testing::ElementsAre("quit step=begin source=close-requested",
                                                 "quit step=board-cleaned source=close-requested ms",
                                                 "quit step=exit-requested source=close-requested ms",
                                                 "quit step=exit source=close-requested ms"));
}

TEST_F(QuitFlushTest, AnswersOfAnotherQuitOrInAnotherShapeAreNotTaken) {
  struct Case {
    const char* what;
    shell::Json args;
    bool refused;  // the command answers an error
  };
  // Token 2 reads as a token but belongs to no waiting quit, so it is accepted and ignored; the
  // other cases do not read as a token and the command refuses them.
  const Case cases[] = {
      {"another quit's token", shell::Json{{"token", 2}}, false},
      {"no token", shell::Json::object(), true},
      {"a token as text", shell::Json{{"token", "1"}}, true},
      {"a negative token", shell::Json{{"token", -1}}, true},
  };
  auto app = start();
  open_board_and_quit(app);
  for (const auto& c : cases) {
    // Both windows send the same answer; only the board's result is checked, because main's is
    // overwritten.
    auto answered = answer(app, "main", c.args);
    answered = answer(app, "integrated-board", c.args);
    EXPECT_EQ(answered.kind == shell::Answer::Kind::error, c.refused) << c.what;
  }
  // None of these answers may end the wait: after the pause the log still holds no quit line.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(quit_lines().empty());
  app.join();  // the time limit ends the wait
  EXPECT_EQ(quit_lines().size(), 4u);
}

TEST_F(QuitFlushTest, ASecondRequestWhileWaitingQuitsWithItsOwnSourceAfterTheFirst) {
  auto app = start();
  open_board_and_quit(app, "tray");
  // A second request while the first waits only adds its source: it sends no script and takes no
  // new token.
  app.backend().on_main([&app] { quit_after_page_flush(app.handle(), "close-requested"); });
  // One request reached each page: the second quit waits with the first.
  for (const char* label : {"main", "integrated-board"}) {
    auto scripts = app.backend().window(label)->scripts();
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), flush_request(1)), 1) << label;
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), flush_request(2)), 0) << label;
  }
  EXPECT_TRUE(quit_lines().empty());
  (void)answer(app, "main", shell::Json{{"token", 1}});
  (void)answer(app, "integrated-board", shell::Json{{"token", 1}});
  app.join();
  // After the answers, both sources are carried out in order, so two begin lines appear and the
  // later steps keep the first source.
  EXPECT_THAT(quit_lines(),
              testing::ElementsAre("quit step=begin source=tray", "quit step=board-cleaned source=tray ms",
                                   "quit step=begin source=close-requested", "quit step=board-cleaned source=tray ms",
                                   "quit step=exit-requested source=tray ms", "quit step=exit source=tray ms"));
}

TEST_F(QuitFlushTest, WithoutAnyPageTheQuitGoesOnAtOnce) {
  auto app = start();
  (void)app.backend().window("main")->destroy();
  app.backend().drain();
  app.backend().on_main([&app] { quit_after_page_flush(app.handle(), "tray"); });
  // At least begin and board-cleaned are written before join, with no answer and no wait.
  EXPECT_EQ(quit_lines().size() >= 2u, true);
  app.join();
  EXPECT_EQ(quit_lines().size(), 4u);
}

}  // namespace
}  // namespace app
