#include "perf_diag/watchdogs.h"

#include <thread>

#include "perf_diag/log_file.h"
#include "perf_diag/quit_timing.h"

namespace perf_diag {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kProbePeriod = 1s;
// How long a ping waits before the main thread counts as hung ("main-hung"). A ping goes out
// kProbePeriod after the last one was answered, so a main loop that stops is called hung after 3 to
// 4 s of it. A second launch waits as long for the running instance to confirm from its main loop
// (`kFirstInstanceAnswerTime`, src/shell/gtk/single_instance.h), so that it gives up about when
// this measure calls the instance hung. Only about: a launch that comes as the loop stops gives up
// after 3 s of it, so also on a stop of 3 to 4 s written only as "main-slow". Change the two
// together.
constexpr std::chrono::milliseconds kPingPatience = 3s;
constexpr std::uint64_t kHungOverMs = kPingPatience.count();
constexpr std::uint64_t kSlowPingMs = 250;
constexpr std::chrono::milliseconds kMonitorPeriod = 250ms;
constexpr std::uint64_t kSilentAfterMs = 6000;
// A wall clock that moves further than this between two rounds means the machine slept.
constexpr auto kResumeGap = 5s;
// A ping whose wall time moved further than this spanned a sleep, not a hung main thread.
constexpr auto kPingSleepGap = 8s;

// The wall clock moved forward by more than `gap` from `from` to `to`; a clock that moved back
// never counts.
bool jumped(WallTime from, WallTime to, std::chrono::seconds gap) { return to > from && to - from > gap; }

// Answers its ping when run on the main thread; drops it when destroyed without having run.
class PingTask {
 public:
  explicit PingTask(std::shared_ptr<Ping> ping) : ping_(std::move(ping)) {}
  ~PingTask() {
    if (!ran_) ping_->drop();
  }
  PingTask(const PingTask&) = delete;
  PingTask& operator=(const PingTask&) = delete;
  void run() {
    ran_ = true;
    ping_->answer();
  }

 private:
  std::shared_ptr<Ping> ping_;
  bool ran_ = false;
};

// Records an answered ping's round trip.
void record_ping(PerfState* state, std::uint64_t round_trip_ms) {
  if (!state) return;
  state->with_fields([&](PerfFields& fields) {
    fields.last_main_ping_ms = round_trip_ms;
    fields.main_wait_started.reset();
  });
}



}  // namespace

void Ping::settle(State state) {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::waiting) return;
    state_ = state;
  }
  settled_.notify_all();
}

Ping::State Ping::wait(std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock lock(mutex_);
  auto settled = [this] { return state_ != State::waiting; };
  if (limit) {
    settled_.wait_for(lock, *limit, settled);
  } else {
    settled_.wait(lock, settled);
  }
  return state_;
}

bool probe_main_thread_once(PerfState* state, const WatchdogSeams& seams, ProbeRound& round) {
  seams.sleep(kProbePeriod);
  WallTime woke = seams.wall();
  if (jumped(round.reference, woke, kResumeGap)) {
    // The machine slept: this round would only measure the sleep.
    round.reference = woke;
    return true;
  }

  auto ping = std::make_shared<Ping>();
  WallTime wall_start = seams.wall();
  Instant start = seams.monotonic();
  if (state) state->with_fields([&](PerfFields& fields) { fields.main_wait_started = start; });
  auto task = std::make_shared<PingTask>(ping);
  bool posted = seams.post_to_main([task] { task->run(); });
  task.reset();
  if (!posted) return false;

  Ping::State outcome = seams.wait_for_ping(*ping, kPingPatience);
  if (outcome == Ping::State::dropped) return false;
  if (outcome == Ping::State::answered) {
    std::uint64_t round_trip = whole_ms_between(start, seams.monotonic());
    record_ping(state, round_trip);
    if (round_trip >= kSlowPingMs && !jumped(wall_start, seams.wall(), kPingSleepGap)) {
      perf_line("main-slow ms=" + std::to_string(round_trip) + quit_elapsed_suffix(state));
    }
  } else {
    bool hung_written = !jumped(wall_start, seams.wall(), kPingSleepGap);
    if (hung_written) perf_line("main-hung over_ms=" + std::to_string(kHungOverMs) + quit_elapsed_suffix(state));
    outcome = seams.wait_for_ping(*ping, std::nullopt);
    std::uint64_t round_trip = whole_ms_between(start, seams.monotonic());
    record_ping(state, round_trip);
    if (hung_written) perf_line("main-back after_ms=" + std::to_string(round_trip));
    if (outcome == Ping::State::dropped) return false;
  }
  round.reference = seams.wall();
  return true;
}

std::optional<std::string_view> busy_kind_of(std::optional<std::string_view> cursor_name) {
  if (!cursor_name) return std::nullopt;
  for (std::string_view name : {"wait", "watch"})
    if (*cursor_name == name) return "wait";
  for (std::string_view name : {"progress", "left_ptr_watch", "half-busy"})
    if (*cursor_name == name) return "appstarting";
  return std::nullopt;
}

void check_renderer_silence(PerfState* state) {
  if (!state) return;
  const Instant now = state->now();
  struct Silence {
    std::uint64_t age_ms;
    std::uint64_t main_wait_ms;
    std::uint64_t last_main_ping_ms;
  };
  auto silence = state->with_fields([&](PerfFields& fields) -> std::optional<Silence> {
    if (!fields.renderer_visible || fields.renderer_silent_since || !fields.last_renderer_contact) return std::nullopt;
    std::uint64_t age = whole_ms_between(*fields.last_renderer_contact, now);
    if (age < kSilentAfterMs) return std::nullopt;
    fields.renderer_silent_since = fields.last_renderer_contact;
    std::uint64_t main_wait = fields.main_wait_started ? whole_ms_between(*fields.main_wait_started, now) : 0;
    return Silence{age, main_wait, fields.last_main_ping_ms};
  });
  if (!silence) return;
  perf_line("renderer-silent age_ms=" + std::to_string(silence->age_ms) +
            " main_wait_ms=" + std::to_string(silence->main_wait_ms) +
            " last_main_ping_ms=" + std::to_string(silence->last_main_ping_ms) + quit_elapsed_suffix(state));
}

void watch_session_once(PerfState* state, const WatchdogSeams& seams, SessionRound& round) {
  seams.sleep(kMonitorPeriod);
  WallTime now_wall = seams.wall();
  WallTime previous = std::exchange(round.previous, now_wall);
  if (jumped(previous, now_wall, kResumeGap)) {
    auto gap = std::chrono::duration_cast<std::chrono::seconds>(now_wall - previous);
    perf_line("resume gap_s=" + std::to_string(gap.count()));
    if (state) {
      const Instant now = state->now();
      state->with_fields([&](PerfFields& fields) {
        if (fields.last_renderer_contact) fields.last_renderer_contact = now;
        fields.renderer_silent_since.reset();
      });
    }
    // A period that spanned the sleep has no length worth writing.
    round.busy.reset();
    return;
  }

  if (seams.panel_on_screen()) check_renderer_silence(state);

  auto name = seams.cursor_name();
  auto kind = busy_kind_of(name ? std::optional<std::string_view>(*name) : std::nullopt);
  if (round.busy) {
    if (kind && *kind == round.busy->kind) return;
    perf_line("busy-cursor-end kind=" + round.busy->kind +
              " ms=" + std::to_string(whole_ms_between(round.busy->started, seams.monotonic())));
    round.busy.reset();
  }
  if (kind) {
    round.busy = BusyPeriod{std::string(*kind), seams.monotonic()};
    perf_line("busy-cursor-start kind=" + std::string(*kind) + quit_elapsed_suffix(state));
  }
}

void watch_main_thread(PerfState* state, const WatchdogSeams& seams) {
  ProbeRound round{seams.wall()};
  while (probe_main_thread_once(state, seams, round)) {
  }
}

void watch_session(PerfState* state, const WatchdogSeams& seams) {
  SessionRound round{seams.wall(), std::nullopt};
  for (;;) watch_session_once(state, seams, round);
}

void start_perf_monitors(const shell::AppHandle& app, std::uint64_t) {
  WatchdogSeams seams;
  seams.sleep = [](std::chrono::milliseconds period) { std::this_thread::sleep_for(period); };
  seams.post_to_main = [app](std::function<void()> task) { return app.run_on_main_thread(std::move(task)); };
  seams.panel_on_screen = [app] {
    auto main = app.get_window("main");
    if (!main) return false;
    auto mirror = main->mirror();
    return mirror.visible && !mirror.minimized;
  };
  seams.cursor_name = [app] { return app.cursor_name_over_own_windows(); };

  shell::spawn_detached_thread([app, seams] {
    auto state = app.state<PerfState>();
    watch_main_thread(state.get(), seams);
  });
  shell::spawn_detached_thread([app, seams] {
    auto state = app.state<PerfState>();
    watch_session(state.get(), seams);
  });
}

}  // namespace perf_diag
