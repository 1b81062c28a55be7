#pragma once
// Performance-log lines about the life of the process: the session-start line, the timing of the
// quit from its first request to the process exit, and the line of a command that ran slowly.
//
// A null PerfState stands for a state that set-up never registered: the lines are still written,
// without the state's part.

#include <string>
#include <string_view>

#include "perf_diag/perf_state.h"

namespace perf_diag {

// Writes "session-start version=<package_version> build=release". Called once by set-up.
void log_session_start(std::string_view package_version);

// Writes "quit step=begin source=<source>" for every quit request; the first request also fixes
// the quit's start time and source for every later step line. `source` is "close-requested",
// "js" or "tray".
void record_quit_begin(PerfState* state, std::string_view source);

// Writes "quit step=<step> source=<first source> ms=<since first request>", or
// "quit step=<step> source=none" before any quit request. `step` is "board-cleaned",
// "exit-requested" or "exit".
void record_quit_step(PerfState* state, std::string_view step);

// " quit_ms=<since first request>" while a quit is in progress, else empty; appended to the
// watchdog lines.
std::string quit_elapsed_suffix(PerfState* state);

// Times one command from its making to its end, whatever the outcome, and writes
// "slow-command name=<name> ms=<ms>" when it took 30 ms or more.
class SlowCommandGuard {
 public:
  explicit SlowCommandGuard(std::string name,
                            MonotonicClock clock = [] { return std::chrono::steady_clock::now(); });
  ~SlowCommandGuard();
  SlowCommandGuard(const SlowCommandGuard&) = delete;
  SlowCommandGuard& operator=(const SlowCommandGuard&) = delete;

 private:
  std::string name_;
  MonotonicClock clock_;
  Instant started_;
};

}  // namespace perf_diag
