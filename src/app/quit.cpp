#include "app/quit.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "app/board_commands.h"
#include "app/main_window.h"
#include "shell/json.h"
#include "perf_diag/quit_timing.h"
#include "window_guard/window_guard_state.h"

namespace app {

void quit_app(const shell::AppHandle& app, std::string_view source) {
  auto perf = app.state<perf_diag::PerfState>();
  perf_diag::record_quit_begin(perf.get(), source);

  if (auto guard = app.state<window_guard::WindowGuardState>()) guard->stopped.exchange(true);

  if (auto board = app.get_window(kIntegratedBoardLabel)) {
    // Each call may fail; the next one still runs and the quit goes on.
    (void)board->set_always_on_top(false);
    auto maximized = board->is_maximized();
    if (maximized.ok() && maximized.value()) (void)board->unmaximize();
    (void)board->hide();
  }
  perf_diag::record_quit_step(perf.get(), "board-cleaned");

  // When the loop is gone the exit cannot be handed over: end here, as the loop would have.
  if (!app.request_exit(0).ok()) end_process(0);
}

namespace {

// The quit that waits for the pages, one per application.
struct QuitFlushState {
  std::mutex mutex;
  std::uint64_t last_token = 0;
  bool waiting = false;   // a quit waits for the pages' answers
  bool finished = false;  // the waiting quit has been carried out
  std::set<std::string> unanswered;
  std::vector<std::string> sources;
};

std::shared_ptr<QuitFlushState> quit_flush_state(const shell::AppHandle& app) {
  if (auto state = app.state<QuitFlushState>()) return state;
  app.manage(std::make_shared<QuitFlushState>());
  return app.state<QuitFlushState>();
}

// Carries out the waiting quit `token`, once: each source asked for meanwhile, in order.
void finish_flushed_quit(const shell::AppHandle& app, std::uint64_t token) {
  auto state = quit_flush_state(app);
  std::vector<std::string> sources;
  {
    std::lock_guard lock(state->mutex);
    if (!state->waiting || state->last_token != token) return;
    state->waiting = false;
    state->finished = true;
    state->unanswered.clear();
    sources.swap(state->sources);
  }
  for (const auto& source : sources) quit_app(app, source);
}

}  // namespace

void quit_after_page_flush(const shell::AppHandle& app, std::string_view source) {
  auto state = quit_flush_state(app);
  auto windows = app.windows();
  std::uint64_t token = 0;
  bool exit_on_its_way = false;
  {
    std::lock_guard lock(state->mutex);
    if (state->finished) {
      // The pages have answered and the exit is on its way: nothing is left to wait for.
      exit_on_its_way = true;
    } else {
      state->sources.emplace_back(source);
      if (state->waiting) return;
      state->waiting = true;
      token = ++state->last_token;
      for (const auto& window : windows) state->unanswered.insert(window->label());
    }
  }
  if (exit_on_its_way) {
    quit_app(app, source);
    return;
  }

  shell::Json detail = shell::Json::object();
  detail["token"] = token;
  std::string script = "window.dispatchEvent(new CustomEvent(" +
                       shell::to_json_text(shell::Json(std::string(kQuitFlushEvent))) +
                       ",{detail:" + shell::to_json_text(detail) + "}));";
  for (const auto& window : windows) {
    // A page that cannot be asked is not waited for.
    if (!window->eval(script).ok()) page_flushed_for_quit(app, window->label(), token);
  }

  bool all_answered = false;
  {
    std::lock_guard lock(state->mutex);
    if (!state->waiting || state->last_token != token) return;  // carried out already
    all_answered = state->unanswered.empty();
  }
  if (all_answered) {
    finish_flushed_quit(app, token);
    return;
  }
  // A page that never answers (hung, not loaded yet) does not keep the program running. When the
  // loop is gone the exit has happened already.
  app.runtime().after(kQuitFlushWait, [app, token] {
    (void)app.run_on_main_thread([app, token] { finish_flushed_quit(app, token); });
  });
}

void page_flushed_for_quit(const shell::AppHandle& app, const std::string& window_label, std::uint64_t token) {
  auto state = quit_flush_state(app);
  {
    std::lock_guard lock(state->mutex);
    if (!state->waiting || state->last_token != token) return;
    state->unanswered.erase(window_label);
    if (!state->unanswered.empty()) return;
  }
  finish_flushed_quit(app, token);
}

void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event) {
  auto perf = app.state<perf_diag::PerfState>();
  switch (event.kind) {
    case shell::RunEventKind::exit_requested:
      perf_diag::record_quit_step(perf.get(), "exit-requested");
      break;
    case shell::RunEventKind::exit:
      perf_diag::record_quit_step(perf.get(), "exit");
      end_process(0);
      break;
    case shell::RunEventKind::ready:
      break;
  }
}

void on_second_instance(const shell::AppHandle& app, std::vector<std::string>, std::string) {
  show_main_window(app);
}

namespace {
ProcessEnd process_end = [](int code) { std::_Exit(code); };
}  // namespace

void set_process_end(ProcessEnd end) { process_end = std::move(end); }
void end_process(int code) { process_end(code); }

}  // namespace app
