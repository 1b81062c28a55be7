#pragma once
// The one quit path, the run-event handler and the second-launch callback.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace app {

// Quits from `source` ("js", "tray" or "close-requested"): records the quit, stops the window
// guard, takes the board window down and asks the event loop to exit with code 0.
void quit_app(const shell::AppHandle& app, std::string_view source);

// The longest a quit waits for the pages to store what their editors hold: longer than the
// second a page itself gives its snapshot writes in flight, so a slow page still gets to answer.
inline constexpr std::chrono::milliseconds kQuitFlushWait{2500};
// The window event a page receives when the program is about to quit; its detail carries the
// token the page answers with.
inline constexpr char kQuitFlushEvent[] = "ombrelute-quit-flush";

// A quit the page did not ask for (the tray menu, a close request): asks every window's page to
// store what its editors hold, then quits from `source` once each page answered or after
// kQuitFlushWait, whichever comes first. The wait runs on the event loop, never blocking it. A
// second request while one waits quits with its own source too, after the first. Main thread.
void quit_after_page_flush(const shell::AppHandle& app, std::string_view source);

// A page's answer that it has stored what it held for the waiting quit `token`. Answers of
// another quit, or of a window not asked, are ignored.
void page_flushed_for_quit(const shell::AppHandle& app, const std::string& window_label, std::uint64_t token);

// Records the exit steps; at the final exit event ends the process with code 0 at once.
void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event);

// A second launch shows the running panel; its arguments are not looked at.
void on_second_instance(const shell::AppHandle& app, std::vector<std::string> args, std::string cwd);

// Ends the process at once with `code`. Tests replace it to watch the exit instead.
using ProcessEnd = std::function<void(int code)>;
void set_process_end(ProcessEnd end);
void end_process(int code);

}  // namespace app
