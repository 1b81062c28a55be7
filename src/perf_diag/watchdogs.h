#pragma once
// The two watchdog threads of the performance log. They only report, never act:
// - the main-thread probe posts a tiny task to the main thread every second and writes a line
//   when the main thread was slow ("main-slow"), hung ("main-hung") and back ("main-back");
// - the session monitor looks four times a second for a jump of the wall clock (the machine slept:
//   "resume"), a page that stopped reporting while its panel is shown and not minimized
//   ("renderer-silent"), and a busy cursor shown over the program's own windows
//   ("busy-cursor-start" / "-end").
// Machine sleep is never reported as a hung main thread or a silent page.
//
// Neither thread touches the toolkit: the probe posts to the main thread, and the monitor reads
// the panel's mirrored state and the cursor through the shell's thread-safe queries. Every
// blocking point and clock goes through `WatchdogSeams`, so tests drive single rounds with fake
// clocks and a fake main loop.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "perf_diag/perf_state.h"
#include "shell/app.h"

namespace perf_diag {

using WallTime = std::chrono::system_clock::time_point;

// The answer channel of one main-thread ping.
class Ping {
 public:
  enum class State { waiting, answered, dropped };

  void answer() { settle(State::answered); }
  // The task was destroyed without running: the main loop is gone.
  void drop() { settle(State::dropped); }
  // Waits until the ping is answered or dropped, or `limit` has passed (none: no limit).
  State wait(std::optional<std::chrono::milliseconds> limit);

 private:
  void settle(State state);
  std::mutex mutex_;
  std::condition_variable settled_;
  State state_ = State::waiting;
};

struct WatchdogSeams {
  MonotonicClock monotonic = [] { return std::chrono::steady_clock::now(); };
  std::function<WallTime()> wall = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<Ping::State(Ping&, std::optional<std::chrono::milliseconds>)> wait_for_ping =
      [](Ping& ping, std::optional<std::chrono::milliseconds> limit) { return ping.wait(limit); };
  // Runs `task` on the main thread later; false when the main loop is gone.
  std::function<bool(std::function<void()>)> post_to_main;
  // The panel is shown and not minimized.
  std::function<bool()> panel_on_screen;
  // The name of the cursor shown over the program's windows; none elsewhere.
  std::function<std::optional<std::string>()> cursor_name;
};

// ---- The main-thread probe ----

struct ProbeRound {
  WallTime reference;  // the wall clock at the end of the previous round
};

// One round: sleep 1 s, then ping the main thread unless the wall clock jumped. False when the
// thread must end (the ping could not be posted, or was dropped unanswered).
bool probe_main_thread_once(PerfState* state, const WatchdogSeams& seams, ProbeRound& round);

// ---- The session monitor ----

struct BusyPeriod {
  std::string kind;  // "wait" or "appstarting"
  Instant started;
};

struct SessionRound {
  WallTime previous;  // the wall clock at the previous round
  std::optional<BusyPeriod> busy;
};

// The busy kind a cursor name stands for on X11: the themed names of the wait cursor ("wait",
// "watch") give "wait", those of the arrow with an hourglass ("progress", "left_ptr_watch",
// "half-busy") give "appstarting"; anything else is no busy cursor.
std::optional<std::string_view> busy_kind_of(std::optional<std::string_view> cursor_name);

// Writes one "renderer-silent" line when the visible page has not reported for 6 s or more, and
// marks the silence so it is written once.
void check_renderer_silence(PerfState* state);

// One round: sleep 250 ms, then look for a wall-clock jump, a silent page and a busy cursor.
void watch_session_once(PerfState* state, const WatchdogSeams& seams, SessionRound& round);

// The probe's thread: a round after another until the ping cannot be posted (the main loop is
// gone) or is dropped unanswered.
void watch_main_thread(PerfState* state, const WatchdogSeams& seams);

// The session monitor's thread: a round after another for as long as the process runs.
[[noreturn]] void watch_session(PerfState* state, const WatchdogSeams& seams);

// Starts both threads (detached; each ends only with the program or, for the probe, its main
// loop). The seams of the program: real clocks, the shell's main-thread post, the mirror of
// "main" and the cursor over the program's windows. A thread that cannot be started ends the
// process with "failed to spawn thread".
void start_perf_monitors(const shell::AppHandle& app, std::uint64_t native_handle);

}  // namespace perf_diag
