#pragma once
// Shared pieces of the tests of set-up, the tray menu and the panel window: a headless app with
// the flags set-up registers, the quit path recorded instead of run, and waiting helpers.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "shell/headless/headless_app.h"

namespace app::testing {

// The sources of the calls of `quit_app`, in order, and the scripts "main" had evaluated at
// each call (what the page had been told before the quit began).
struct QuitRecord {
  std::string source;
  std::size_t scripts_before = 0;
};
std::vector<QuitRecord> quit_calls();
void clear_quit_calls();

// Set-up seams that keep the threads quiet: no clean-up work, no watchdog, and a delayed show
// request far beyond any test.
SetupHooks quiet_hooks();

// Runs the program's set-up and window-event handler on the headless back end, sharing one
// `suppress_focus_restore` flag as the program does.
struct TestApp {
  std::shared_ptr<std::atomic<bool>> suppress_focus_restore = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<shell::headless::HeadlessApp> app;

  shell::headless::HeadlessBackend& backend() { return app->backend(); }
  shell::AppHandle handle() const { return app->handle(); }
  std::shared_ptr<shell::headless::HeadlessWindow> main() { return backend().window("main"); }
};
std::unique_ptr<TestApp> start_test_app(
    SetupHooks hooks = quiet_hooks(),
    const std::function<void(shell::headless::HeadlessBackend&)>& prepare = nullptr,
    shell::Context context = shell::headless::test_context());

// Scripts evaluated in a window since the first `from` of them.
std::vector<std::string> scripts_from(const shell::headless::HeadlessWindow& window, std::size_t from = 0);

inline constexpr char kShowRequest[] = "window.dispatchEvent(new CustomEvent('ombrelute-native-show-request'));";

// Polls `condition` until it holds or `limit` passes; answers its last value.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

// Sets an environment variable for the life of the object and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // null value: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// A fresh temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace app::testing
