/*
 * Writes perf.log lines for the session start, the quit steps and slow commands. record_quit_begin
 * fixes the first quit's time and source in PerfFields under the state's lock. quit_progress later
 * reads them back with the whole milliseconds elapsed, and record_quit_step and
 * quit_elapsed_suffix format that outside the lock. SlowCommandGuard reads its clock when made and
 * again in its destructor.
 */
#include "perf_diag/quit_timing.h"

#include <optional>
#include <utility>

#include "perf_diag/log_file.h"

namespace perf_diag {
namespace {

constexpr std::uint64_t kSlowCommandMs = 30;

struct QuitProgress {
  std::string source;
  std::uint64_t elapsed_ms = 0;
};

// Reads the first quit's source and the time since it under the state's lock; none before a quit.
std::optional<QuitProgress> quit_progress(PerfState* state) {
  // A null state has no progress, so step lines say `source=none` and the suffix stays empty.
  if (state == nullptr) return std::nullopt;
  const Instant now = state->now();
  return state->with_fields([&](PerfFields& fields) -> std::optional<QuitProgress> {
    if (!fields.quit_started) return std::nullopt;
    return QuitProgress{fields.quit_source.value_or(""),
                        whole_ms_between(*fields.quit_started, now)};
  });
}

}  // namespace

void log_session_start(std::string_view package_version) {
  perf_line("session-start version=" + std::string(package_version) + " build=release");
}

void record_quit_begin(PerfState* state, std::string_view source) {
  if (state != nullptr) {
    const Instant now = state->now();
    state->with_fields([&](PerfFields& fields) {
      // Only the first request sets these; a later one keeps the first source and time, though its
      // begin line is still written below.
      if (fields.quit_started) return;
      fields.quit_started = now;
      fields.quit_source = std::string(source);
    });
  }
  perf_line("quit step=begin source=" + std::string(source));
}

void record_quit_step(PerfState* state, std::string_view step) {
  if (const auto progress = quit_progress(state)) {
    perf_line("quit step=" + std::string(step) + " source=" + progress->source +
              " ms=" + std::to_string(progress->elapsed_ms));
  } else {
    perf_line("quit step=" + std::string(step) + " source=none");
  }
}

std::string quit_elapsed_suffix(PerfState* state) {
  const auto progress = quit_progress(state);
  if (!progress) return {};
  return " quit_ms=" + std::to_string(progress->elapsed_ms);
}

SlowCommandGuard::SlowCommandGuard(std::string name, MonotonicClock clock)
    : name_(std::move(name)), clock_(std::move(clock)), started_(clock_()) {}

SlowCommandGuard::~SlowCommandGuard() {
  // A destructor must not throw, and a lost diagnostic line is better than a stopped program.
  try {
    const std::uint64_t elapsed_ms = whole_ms_between(started_, clock_());
    // Whole milliseconds, rounded down: 29.9 ms gives 29 and writes nothing, while 30 ms is
    // written.
    if (elapsed_ms < kSlowCommandMs) return;
    perf_line("slow-command name=" + name_ + " ms=" + std::to_string(elapsed_ms));
  } catch (...) {
  }
}

}  // namespace perf_diag
