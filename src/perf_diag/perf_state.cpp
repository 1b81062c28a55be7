/*
 * Records the page's contacts in PerfState under its mutex and turns each `perf_log` call into
 * perf.log lines. A contact hands back any reported renderer silence, which perf_log writes as a
 * renderer-back line before the page's own lines, each first cut to 400 UTF-8 scalar values by
 * sanitize_log_line.
 */
#include "perf_diag/perf_state.h"

#include <utility>

#include "perf_diag/log_file.h"
#include "shell/command_args.h"
#include "shell/utf8.h"

namespace perf_diag {
namespace {

constexpr std::string_view kCommand = "perf_log";
constexpr std::size_t kMaxLinesPerCall = 40;
constexpr std::size_t kMaxLineChars = 400;

}  // namespace

std::uint64_t whole_ms_between(Instant from, Instant to) {
  // Without this guard a `to` before `from` would give a negative count that the unsigned cast
  // turns into a huge value.
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

PerfState::PerfState(MonotonicClock clock) : clock_(std::move(clock)) {}

std::optional<std::uint64_t> PerfState::note_renderer_contact(bool visible) {
  const Instant now = clock_();
  std::lock_guard lock(mutex_);
  fields_.last_renderer_contact = now;
  fields_.renderer_visible = visible;
  // Taking and clearing the mark in one step means only the first contact after a report gets a
  // duration: marked at 0 ms and contacted at 9250 ms, this returns 9250 and the next call returns
  // none.
  const std::optional<Instant> silent_since = std::exchange(fields_.renderer_silent_since, {});
  if (!silent_since) return std::nullopt;
  return whole_ms_between(*silent_since, now);
}

std::string sanitize_log_line(std::string_view text) {
  std::string out;
  out.reserve(text.size() < kMaxLineChars ? text.size() : kMaxLineChars);
  std::size_t chars = 0;
  while (!text.empty() && chars < kMaxLineChars) {
    const shell::Utf8Step step = shell::next_utf8(text);
    ++chars;
    if (!step.valid) {
      out += shell::kReplacementCharacter;
    } else if (step.value < 0x20 || (step.value >= 0x7F && step.value <= 0x9F)) {
      out += ' ';
    } else {
      out += text.substr(0, step.length);
    }
    text.remove_prefix(step.length);
  }
  return out;
}

base::Result<PerfLogArgs> read_perf_log_args(const shell::Json* args) {
  const shell::CommandArgs reader(kCommand, args);
  PerfLogArgs out;
  out.lines = TRY(reader.string_list("lines"));
  out.visible = TRY(reader.boolean("visible"));
  return out;
}

base::Result<shell::Json> perf_log(PerfState* state, const PerfLogArgs& args) {
  if (state != nullptr) {
    if (const auto silent_ms = state->note_renderer_contact(args.visible)) {
      perf_line("renderer-back silent_ms=" + std::to_string(*silent_ms));
    }
  }
  const std::size_t written = args.lines.size() < kMaxLinesPerCall ? args.lines.size()
                                                                    : kMaxLinesPerCall;
  for (std::size_t i = 0; i < written; ++i) {
    perf_line("js " + sanitize_log_line(args.lines[i]));
  }
  // For 45 lines, 40 are written above and this adds `js dropped lines=5`; for exactly 40 nothing
  // is added.
  if (args.lines.size() > kMaxLinesPerCall) {
    perf_line("js dropped lines=" + std::to_string(args.lines.size() - kMaxLinesPerCall));
  }
  return shell::Json(nullptr);
}

}  // namespace perf_diag
