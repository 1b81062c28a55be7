#pragma once
// The flags that set-up registers as managed state. Each has a type of its own so the state
// registry can tell them apart.

#include <atomic>
#include <memory>
#include <string>

namespace app {

// While true, the main window's gaining focus does not ask the page to show the panel. The
// window-event handler holds the same flag through its own reference.
struct SuppressFocusRestore {
  std::shared_ptr<std::atomic<bool>> flag;
};

// Set once the page has reported that it is ready; until then a show asks the page to show itself.
struct WebviewReady {
  std::atomic<bool> value{false};
};

// Set once the board window's native shadow has been applied; cleared when the board is destroyed.
struct IntegratedBoardShadowApplied {
  std::atomic<bool> value{false};
};

// How many times in a row the panel has been put back above the board since the window manager
// last showed it there; reset by every raise of the board.
struct PanelRestacks {
  std::atomic<int> unanswered{0};
};

// This process's run of the program, new at every start: pages tell by it what an earlier run left
// (start-up work acts on that only) from the live work of this one.
struct ProgramRun {
  std::string id;
};

}  // namespace app
