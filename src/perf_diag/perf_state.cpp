#include "perf_diag/perf_state.h"

#include <utility>

#include "perf_diag/log_file.h"
#include "shell/command_args.h"

namespace perf_diag {
namespace {

constexpr std::string_view kCommand = "perf_log";
constexpr std::size_t kMaxLinesPerCall = 40;
constexpr std::size_t kMaxLineChars = 400;

// Decodes one UTF-8 character at the start of `text`. Answers the scalar value and its length,
// or none for a byte that does not start a valid, shortest-form character.
std::optional<std::pair<char32_t, std::size_t>> decode_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return std::nullopt;
  return std::pair<char32_t, std::size_t>{value, length};
}

}  // namespace

std::uint64_t whole_ms_between(Instant from, Instant to) {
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
  const std::optional<Instant> silent_since = std::exchange(fields_.renderer_silent_since, {});
  if (!silent_since) return std::nullopt;
  return whole_ms_between(*silent_since, now);
}

std::string sanitize_log_line(std::string_view text) {
  std::string out;
  out.reserve(text.size() < kMaxLineChars ? text.size() : kMaxLineChars);
  std::size_t chars = 0;
  while (!text.empty() && chars < kMaxLineChars) {
    const auto decoded = decode_utf8(text);
    ++chars;
    if (!decoded) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    const auto [value, length] = *decoded;
    if (value < 0x20 || (value >= 0x7F && value <= 0x9F)) {
      out += ' ';
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

shell::Result<PerfLogArgs> read_perf_log_args(const shell::Json& args) {
  const shell::CommandArgs reader(kCommand, &args);
  PerfLogArgs out;
  out.lines = TRY(reader.string_list("lines"));
  out.visible = TRY(reader.boolean("visible"));
  return out;
}

shell::Result<PerfLogArgs> read_perf_log_body(std::string_view body_text) {
  shell::JsonReadOptions options;
  options.replace_lone_surrogates = true;
  const shell::Json args = TRY(shell::parse_json(body_text, options));
  return read_perf_log_args(args);
}

shell::Result<shell::Json> perf_log(PerfState* state, const PerfLogArgs& args) {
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
  if (args.lines.size() > kMaxLinesPerCall) {
    perf_line("js dropped lines=" + std::to_string(args.lines.size() - kMaxLinesPerCall));
  }
  return shell::Json(nullptr);
}

}  // namespace perf_diag
