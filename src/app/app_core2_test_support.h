#pragma once
// Shared pieces of the tests of set-up, the tray menu and the panel window: a headless app with
// the flags set-up registers, the quit path recorded instead of run, and waiting helpers.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
