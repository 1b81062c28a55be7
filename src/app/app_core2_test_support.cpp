/*
 * Records each quit_app call in a mutex-guarded list that quit_calls copies out and
 * clear_quit_calls empties, and provides a polling wait, a scoped environment override and a
 * self-removing temporary folder for the tests.
 */
#include "app/app_core2_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/quit.h"

namespace app::testing {

namespace {
std::mutex quit_mutex;
std::vector<QuitRecord> quit_records;
}  // namespace

std::vector<QuitRecord> quit_calls() {
  std::lock_guard lock(quit_mutex);
  return quit_records;
}

void clear_quit_calls() {
  std::lock_guard lock(quit_mutex);
  quit_records.clear();
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Checked once more after the deadline; with a zero limit the loop never runs and only this call
  // answers.
  return condition();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied into old_ at once, as the pointer getenv returns may not survive the setenv below.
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

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "core2-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern holds the created folder's path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace app::testing

// The real quit path ends the process; these tests only need to know that it was taken, and what
// the page had been told by then.
void app::quit_app(const shell::AppHandle& app, std::string_view source) {
  std::size_t scripts = 0;
  if (auto main = app.get_window("main")) {
    // Only a headless main window reports its evaluated scripts; any other window, or none,
    // records zero.
    if (auto* headless = dynamic_cast<shell::headless::HeadlessWindow*>(main.get())) scripts = headless->scripts().size();
  }
  std::lock_guard lock(testing::quit_mutex);
  testing::quit_records.push_back({std::string(source), scripts});
}
