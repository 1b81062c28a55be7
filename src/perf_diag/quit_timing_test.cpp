// Proves the lines about the life of the process: a quit writes its begin line and then the
// "board-cleaned", "exit-requested" and "exit" step lines with the first quit's source and the
// milliseconds since it; a second quit writes its own begin line but changes neither; without a
// quit or without the performance state the steps say "source=none"; the elapsed-quit suffix; and
// a command is reported as slow from 30 whole milliseconds on.

#include "perf_diag/quit_timing.h"

#include <gtest/gtest.h>

#include "perf_diag/log_test_support.h"

namespace perf_diag {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::TempLogFolder;

TEST(SessionStart, NamesTheVersionAndTheReleaseBuild) {
  TempLogFolder folder;
  // The version is written as passed, always followed by `build=release`.
  log_session_start("1.4.5");
  EXPECT_EQ(folder.perf_messages(),
            std::vector<std::string>{"session-start version=1.4.5 build=release"});
}

TEST(QuitTiming, StepsCarryTheSourceAndTimeOfTheFirstQuit) {
  TempLogFolder folder;
  FakeClock clock;
  PerfState state(clock.source());

  record_quit_begin(&state, "tray");
  // 4.9 ms since the begin rounds down to 4.
  clock.advance(4ms + 900us);
  record_quit_step(&state, "board-cleaned");
  // 17.9 ms in all, written as 17.
  clock.advance(13ms);
  record_quit_step(&state, "exit-requested");
  // 57.9 ms in all, written as 57.
  clock.advance(40ms);
  record_quit_step(&state, "exit");

  EXPECT_EQ(folder.perf_messages(), (std::vector<std::string>{
                                        "quit step=begin source=tray",
                                        "quit step=board-cleaned source=tray ms=4",
                                        "quit step=exit-requested source=tray ms=17",
                                        "quit step=exit source=tray ms=57",
                                    }));
}

TEST(QuitTiming, ASecondQuitWritesItsBeginLineButStepsCountFromTheFirst) {
  TempLogFolder folder;
  FakeClock clock;
  PerfState state(clock.source());

  record_quit_begin(&state, "close-requested");
  clock.advance(10ms);
  record_quit_step(&state, "board-cleaned");
  clock.advance(5ms);
  // This second begin, at 15 ms, writes its own line but keeps the first source and start time.
  record_quit_begin(&state, "tray");
  clock.advance(3ms);
  // 18 ms from the first begin, not 3 from the second.
  record_quit_step(&state, "board-cleaned");
  record_quit_step(&state, "exit-requested");
  clock.advance(2ms);
  record_quit_step(&state, "exit");

  EXPECT_EQ(folder.perf_messages(), (std::vector<std::string>{
                                        "quit step=begin source=close-requested",
                                        "quit step=board-cleaned source=close-requested ms=10",
                                        "quit step=begin source=tray",
                                        "quit step=board-cleaned source=close-requested ms=18",
                                        "quit step=exit-requested source=close-requested ms=18",
                                        "quit step=exit source=close-requested ms=20",
                                    }));
}

TEST(QuitTiming, StepsWithoutAQuitOrWithoutTheStateSayNoSource) {
  TempLogFolder folder;
  FakeClock clock;
  PerfState state(clock.source());

  // A registered state with no quit yet gives `source=none`.
  record_quit_step(&state, "exit");
  // A null state still gets its begin line written, but nothing is stored.
  record_quit_begin(nullptr, "js");
  // So a later step also says `source=none`.
  record_quit_step(nullptr, "board-cleaned");

  EXPECT_EQ(folder.perf_messages(), (std::vector<std::string>{
                                        "quit step=exit source=none",
                                        "quit step=begin source=js",
                                        "quit step=board-cleaned source=none",
                                    }));
}

TEST(QuitTiming, ElapsedSuffixOnlyWhileQuitting) {
  TempLogFolder folder;
  FakeClock clock;
  PerfState state(clock.source());
  EXPECT_EQ(quit_elapsed_suffix(&state), "");
  // The suffix is empty both before any quit and with no state.
  EXPECT_EQ(quit_elapsed_suffix(nullptr), "");

  record_quit_begin(&state, "js");
  clock.advance(1'234ms);
  // 1234 ms since the begin, with the leading space that lets the watchdog lines append it.
  EXPECT_EQ(quit_elapsed_suffix(&state), " quit_ms=1234");
}

TEST(SlowCommandGuard, ReportsCommandsOfThirtyWholeMillisecondsOrMore) {
  struct Case {
    std::chrono::nanoseconds took;
    std::vector<std::string> expected;
  };
  // 29.9 ms rounds down to 29 and writes nothing; 2500.7 ms is written as 2500.
  const Case cases[] = {
      {0ns, {}},
      {29'900us, {}},
      {30ms, {"slow-command name=resize_ombrelute ms=30"}},
      {2'500'700us, {"slow-command name=resize_ombrelute ms=2500"}},
  };
  for (const auto& c : cases) {
    // A fresh folder and clock for each case, so each case reads only its own line.
    TempLogFolder folder;
    FakeClock clock;
    {
      // The inner block ends the guard's life, and its destructor reads the advanced clock and
      // writes the line.
      SlowCommandGuard guard("resize_ombrelute", clock.source());
      clock.advance(c.took);
    }
    // When nothing was due the file is expected to be absent, so that case compares against an
    // empty list.
    const bool written = std::filesystem::exists(folder.logs() / "perf.log");
    EXPECT_EQ(written ? folder.perf_messages() : std::vector<std::string>{}, c.expected)
        << c.took.count() << " ns";
  }
}

}  // namespace
}  // namespace perf_diag
