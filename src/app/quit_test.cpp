// The quit path: from each source the perf log gets the begin line, then board-cleaned,
// exit-requested and exit with the first source and their milliseconds; the board window is
// taken down first; two quits write two begin lines and count from the first.
#include "app/quit.h"

#include <filesystem>
#include <fstream>
#include <regex>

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

class QuitTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("ombrelute-quit-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    perf_diag::set_local_data_folder(folder_);
    set_process_end([this](int code) { ended_with_ = code; });
  }
  void TearDown() override {
    perf_diag::set_local_data_folder(std::nullopt);
    set_process_end([](int code) { std::_Exit(code); });
    std::filesystem::remove_all(folder_);
  }

  // The quit lines of the perf log, with their time stamps and milliseconds taken off.
  std::vector<std::string> quit_lines() const {
    std::ifstream in(folder_ / "logs" / "perf.log");
    std::vector<std::string> lines;
    std::regex pattern(R"(^\S+ \S+ (quit step=\S+ source=\S+)( ms=\d+)?$)");
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      if (std::regex_match(line, match, pattern)) lines.push_back(match[1].str() + (match[2].matched ? " ms" : ""));
    }
    return lines;
  }

  HeadlessApp start(bool with_guard = true) {
    shell::Builder builder;
    builder.invoke_handler(dispatch_command).setup([with_guard](const shell::AppHandle& app) {
      app.manage(std::make_shared<perf_diag::PerfState>());
      if (with_guard) app.manage(std::make_shared<window_guard::WindowGuardState>());
      return shell::Result<void>();
    });
    return HeadlessApp(std::move(builder), shell::headless::test_context(), on_run_event);
  }

  std::filesystem::path folder_;
  int ended_with_ = -1;
};

TEST_F(QuitTest, EachSourceWritesTheFourLinesInOrder) {
  for (const char* source : {"js", "tray", "close-requested"}) {
    std::filesystem::remove_all(folder_);
    ended_with_ = -1;
    auto app = start();
    if (std::string(source) == "js") {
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
  auto calls_before = board->calls().size();
  backend.on_main([&] { quit_app(app.handle(), "tray"); });
  app.join();
  auto calls = board->calls();
  std::vector<std::string> quit_calls(calls.begin() + static_cast<long>(calls_before), calls.end());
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
  backend.window("integrated-board")->set_failing(true);
  backend.on_main([&] { quit_app(app.handle(), "js"); });
  app.join();
  EXPECT_EQ(ended_with_, 0);
  EXPECT_EQ(quit_lines().size(), 4u);
}

}  // namespace
}  // namespace app
