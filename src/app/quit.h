#pragma once
// The one quit path, the run-event handler and the second-launch callback.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace app {

// Quits from `source` ("js", "tray" or "close-requested"): records the quit, stops the window
// guard, takes the board window down and asks the event loop to exit with code 0.
void quit_app(const shell::AppHandle& app, std::string_view source);

// Records the exit steps; at the final exit event ends the process with code 0 at once.
void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event);

// A second launch shows the running panel; its arguments are not looked at.
void on_second_instance(const shell::AppHandle& app, std::vector<std::string> args, std::string cwd);

// Ends the process at once with `code`. Tests replace it to watch the exit instead.
using ProcessEnd = std::function<void(int code)>;
void set_process_end(ProcessEnd end);
void end_process(int code);

}  // namespace app
