/*
 * Builds a headless app wired the way the program wires itself: the command dispatcher, the drop
 * hold, the window-event handler and set-up through setup_app_with, with one
 * suppress-focus-restore flag shared by the handler and set-up. Around it sit helpers that tests
 * call after start_test_app: dropping paths on a page and reading back what the page was told,
 * polling a condition, and scoped environment variables and temporary folders. A namespace-scope
 * object points the XDG base folders into a private temporary folder before any test runs.
 */
#include "app/test_app.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/dispatcher.h"
#include "app/window_events.h"
#include "shell/json.h"
#include "perf_diag/perf_state.h"

namespace app::testing {

// Null until set-up has registered the performance state, as when set-up ended early; otherwise
// the recorded source, itself empty until a quit is taken.
std::optional<std::string> TestApp::quit_source() const {
  auto perf = handle().state<perf_diag::PerfState>();
  if (!perf) return std::nullopt;
  return perf->with_fields([](const perf_diag::PerfFields& fields) { return fields.quit_source; });
}

// One hour puts the delayed show request past any test, and the three no-op seams start no thread,
// so a test sees only what set-up does on the main thread.
SetupHooks quiet_hooks() {
  SetupHooks hooks;
  hooks.show_fallback_delay = std::chrono::hours(1);
  hooks.startup_cleanup = [](const shell::AppHandle&, const std::filesystem::path&) {};
  hooks.start_window_watchdog = [](const shell::AppHandle&, std::uint64_t) {};
  hooks.start_perf_monitors = [](const shell::AppHandle&, std::uint64_t) {};
  return hooks;
}

// `flag` is copied into both lambdas, so the window-event handler and set-up hold the same atomic
// that TestApp keeps; `hooks` is captured by value because set-up runs after this frame has built
// the builder.
std::unique_ptr<TestApp> start_test_app(SetupHooks hooks,
                                        const std::function<void(shell::headless::HeadlessBackend&)>& prepare,
                                        shell::Context context) {
  auto test_app = std::make_unique<TestApp>();
  auto flag = test_app->suppress_focus_restore;
  shell::Builder builder;
  // The program's own commands, so a test can answer for a page as the page would.
  builder.invoke_handler(dispatch_command)
      .drop_hold(drops_held_by)
      .on_window_event([flag](const shell::AppHandle& app, shell::Window& window, const shell::WindowEvent& event) {
        on_window_event(app, window, event, flag);
      })
      .setup([flag, hooks](const shell::AppHandle& app) { return setup_app_with(app, flag, hooks); });
  // Building the headless app runs set-up, so every state and the tray exist when this returns,
  // unless set-up failed.
  test_app->app = std::make_unique<shell::headless::HeadlessApp>(std::move(builder), std::move(context), nullptr, prepare);
  // Window calls made during set-up raise events that are still queued; let them run.
  test_app->backend().drain();
  return test_app;
}

// A `from` at or past the end gives an empty list rather than an out-of-range iterator.
std::vector<std::string> scripts_from(const shell::headless::HeadlessWindow& window, std::size_t from) {
  auto scripts = window.scripts();
  if (from >= scripts.size()) return {};
  return std::vector<std::string>(scripts.begin() + static_cast<std::ptrdiff_t>(from), scripts.end());
}

// Only scripts evaluated after the drop are searched, so earlier page traffic cannot match; drain
// runs the queued events and wait blocks until the drop has been taken.
shell::Json dropped_on_page(shell::headless::HeadlessBackend& backend, const std::string& label,
                            const std::vector<shell::DroppedPath>& paths) {
  auto window = backend.window(label);
  std::size_t before = window->scripts().size();
  shell::OutsideDrag drag;
  drag.offers_uri_list = true;
  drag.paths = paths;
  auto taken = backend.drop(label, std::move(drag));
  backend.drain();
  taken.wait();
  // The first script holding ".drop(" wins; the text from after "(" up to and including the last
  // "}," brace is parsed, so for "x.drop({a},{p})" the JSON is "{a}".
  for (const auto& script : scripts_from(*window, before)) {
    // The drop handed to the page: its description, then the drop's point.
    const std::string call = ".drop(";
    auto start = script.find(call);
    if (start == std::string::npos) continue;
    start += call.size();
    return shell::Json::parse(script.substr(start, script.rfind("},") + 1 - start));
  }
  return nullptr;
}

std::vector<std::string> drop_file_tokens(shell::headless::HeadlessBackend& backend, const std::string& label,
                                          const std::vector<shell::DroppedPath>& paths) {
  shell::Json described = dropped_on_page(backend, label, paths);
  std::vector<std::string> tokens;
  if (described.is_null()) return tokens;
  // The page's description keeps the file list under files.files; each entry's token is taken in
  // that order.
  for (const auto& file : described["files"]["files"]) tokens.push_back(file["token"]);
  return tokens;
}

// Checks every 5 ms; the last check after the limit lets a condition that turned true at the very
// edge still count.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// `had_` tells an unset variable from one set to the empty string, so the destructor restores
// exactly the earlier state.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

// mkdtemp replaces the XXXXXX in place in `pattern`, which is why the string's own buffer is
// passed; without a folder no test can run, so a failure aborts.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "app-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// No test may write into the user's own folders: every XDG base folder points into one temporary
// folder for the whole run of the test binary.
struct PrivateXdgFolders {
  // Declared first, so the root folder exists before the subfolders are made and is removed at the
  // binary's exit.
  TempFolder root;
  PrivateXdgFolders() {
    // Each variable gets its own subfolder, for example root/XDG_DATA_HOME, created before it is
    // set so code under test finds it present.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
      std::string folder = root.path() + "/" + name;
      std::filesystem::create_directories(folder);
      ::setenv(name, folder.c_str(), 1);
    }
  }
};
// Built during static initialisation, before any test body, so not even the first test can touch
// the user's folders.
PrivateXdgFolders private_xdg_folders;

}  // namespace

}  // namespace app::testing
