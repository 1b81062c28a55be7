#pragma once
// Shared pieces of the program's tests: a headless app with the program's set-up and window-event
// handler, waiting helpers and private XDG folders for the whole test binary.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "shell/headless/headless_app.h"

namespace app::testing {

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
  // The source of the first quit taken (as the quit path records it), none before a quit.
  std::optional<std::string> quit_source() const;
};
std::unique_ptr<TestApp> start_test_app(
    SetupHooks hooks = quiet_hooks(),
    const std::function<void(shell::headless::HeadlessBackend&)>& prepare = nullptr,
    shell::Context context = shell::headless::test_context());

// Scripts evaluated in a window since the first `from` of them.
std::vector<std::string> scripts_from(const shell::headless::HeadlessWindow& window, std::size_t from = 0);

// Drops `paths` on window `label` as the GTK back end reports a drop and answers what the page's
// bridge was given for it (null when the page was told of no drop).
shell::Json dropped_on_page(shell::headless::HeadlessBackend& backend, const std::string& label,
                            const std::vector<shell::DroppedPath>& paths);

// As dropped_on_page, answering the tokens the page was given for the files, in order.
std::vector<std::string> drop_file_tokens(shell::headless::HeadlessBackend& backend, const std::string& label,
                                          const std::vector<shell::DroppedPath>& paths);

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
