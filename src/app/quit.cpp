#include "app/quit.h"

#include <cstdlib>

#include "app/board_commands.h"
#include "app/main_window.h"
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
