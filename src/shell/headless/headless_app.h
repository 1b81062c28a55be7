#pragma once
// Runs an application on the headless back end on a thread of its own, which acts as the main
// thread, for tests of everything above the shell.

#include <memory>
#include <thread>

#include "shell/app.h"
#include "shell/headless/headless_backend.h"

namespace shell::headless {

class HeadlessApp {
 public:
  // Builds the application from `builder` and `context`; `prepare` may adjust the back end
  // (monitors, failing windows) before the loop starts. Starts the loop and waits for its
  // first turn (windows created, set-up run).
  HeadlessApp(Builder builder, Context context, RunEventHandler on_run_event = nullptr,
              const std::function<void(HeadlessBackend&)>& prepare = nullptr);
  // Asks for the exit if the loop still runs, and joins the main thread.
  ~HeadlessApp();

  HeadlessBackend& backend() { return *backend_; }
  AppHandle handle() const { return app_->handle(); }
  bool built() const { return app_ != nullptr; }
  const std::string& build_error() const { return build_error_; }
  // Waits for the loop to end and answers its exit code.
  int join();

 private:
  HeadlessBackend* backend_ = nullptr;  // owned by the application
  std::unique_ptr<App> app_;
  std::string build_error_;
  std::thread main_;
  int exit_code_ = -1;
};

// A context with one hidden-by-default window "main" and every built-in operation granted to
// the windows "main" and "integrated-board".
Context test_context();

}  // namespace shell::headless
