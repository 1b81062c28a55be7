#pragma once
// The performance state shared by the quit recorders, the watchdog threads and the `perf_log`
// command, and the command itself, by which the page hands over its diagnostic lines.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"
#include "base/result.h"

namespace perf_diag {

using Instant = std::chrono::steady_clock::time_point;
// A source of monotonic time; tests give their own to make elapsed times exact.
using MonotonicClock = std::function<Instant()>;

// The whole milliseconds from `from` to `to`, rounded down; 0 when `to` is earlier.
std::uint64_t whole_ms_between(Instant from, Instant to);

// Everything the performance state remembers. Read and written only under PerfState's lock.
struct PerfFields {
  // Time of the latest `perf_log` call.
  std::optional<Instant> last_renderer_contact;
  // The contact time that a reported renderer silence started from; the next `perf_log` call
  // takes it.
  std::optional<Instant> renderer_silent_since;
  // Time and source of the first quit request.
  std::optional<Instant> quit_started;
  std::optional<std::string> quit_source;
  // Posting time of the main-thread ping that has not been answered yet.
  std::optional<Instant> main_wait_started;
  // Round trip of the latest answered main-thread ping.
  std::uint64_t last_main_ping_ms = 0;
  // The "visible" argument of the latest `perf_log` call.
  bool renderer_visible = false;
};

class PerfState {
 public:
  explicit PerfState(MonotonicClock clock = [] { return std::chrono::steady_clock::now(); });
  PerfState(const PerfState&) = delete;
  PerfState& operator=(const PerfState&) = delete;

  Instant now() const { return clock_(); }

  // Runs `work` on the fields under the state's lock and returns what it returns. Callers format
  // and write their log lines only after this returns: the log lock is never taken while this
  // lock is held.
  template <typename Work>
  auto with_fields(Work&& work) {
    std::lock_guard lock(mutex_);
    return work(fields_);
  }

  // Records a contact from the page with its visibility. When a renderer silence had been
  // reported, clears it and returns the whole milliseconds since the contact it started from.
  std::optional<std::uint64_t> note_renderer_contact(bool visible);

 private:
  MonotonicClock clock_;
  std::mutex mutex_;
  PerfFields fields_;
};

// The first 400 characters (scalar values, not bytes) of `text`, with every character below
// U+0020 and from U+007F to U+009F replaced by a space, so a page line stays one log line.
// A byte that is not part of valid UTF-8 counts as one character and becomes U+FFFD.
std::string sanitize_log_line(std::string_view text);

struct PerfLogArgs {
  std::vector<std::string> lines;
  bool visible = false;
};

// Takes the `perf_log` arguments "lines" and "visible" from the command's JSON object (null for a
// bytes payload), answering the command bridge's argument error texts.
base::Result<PerfLogArgs> read_perf_log_args(const shell::Json* args);

// The `perf_log` command: notes the page's contact (when the state is registered), writes a
// renderer-back line after a reported silence, then the first 40 lines prefixed "js " and one
// line counting the rest. Answers null; it has no error of its own.
base::Result<shell::Json> perf_log(PerfState* state, const PerfLogArgs& args);

}  // namespace perf_diag
