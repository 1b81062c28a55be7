#pragma once
// Showing, hiding and readiness of the panel window "main", and the re-dock check of the show
// path.
//
// The window is created hidden and appears only once its page reports that it is ready
// (`notify_webview_ready`). Until then every show asks the page to show itself instead, which it
// does not: a page that never gets ready leaves the window hidden rather than showing an empty
// frame.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/monitors.h"
#include "shell/app.h"

namespace app {

inline constexpr std::string_view kShowRequestScript =
    "window.dispatchEvent(new CustomEvent('ombrelute-native-show-request'));";

// How long after a hide a focus gain of the hidden window asks for no show.
inline constexpr std::chrono::milliseconds kHideFocusGrace{280};
// How long after set-up the page is asked to show itself when it has not reported ready.
inline constexpr std::chrono::milliseconds kShowFallbackDelay{4000};

// Starts `work` on a detached thread. A thread that cannot be started ends the process with the
// fatal error "failed to spawn thread".
void spawn_detached(std::function<void()> work);

// Shows the panel: before the page is ready only the show request goes to the page; afterwards
// the window is shown, un-minimized, re-docked when it left its edge, nudged and focused, each
// step best effort. Nothing without the window "main". Any thread.
void show_main_window(const shell::AppHandle& app);

// Hides the panel to the notification area. `suppress_focus_restore` is set at once and cleared
// 280 ms after the hide, so the focus change that hiding causes asks for no show.
void hide_main_window_to_tray(const shell::AppHandle& app, std::shared_ptr<std::atomic<bool>> suppress_focus_restore);

// Body of the delayed show thread that set-up starts: after `delay`, a show when the page has not
// reported ready (which, while it is not ready, only sends the page the show request).
void show_fallback_after_start(const shell::AppHandle& app, std::chrono::milliseconds delay = kShowFallbackDelay);

// The command `notify_webview_ready`: marks the page ready and shows the panel. Answers null.
shell::Result<shell::Json> notify_webview_ready(const shell::AppHandle& app);

// The command `hide_main_window`. Answers null, or "suppress_focus_restore state not initialized".
shell::Result<shell::Json> hide_main_window(const shell::AppHandle& app);

// ---- The re-dock check ----

// What the window "main" looks like to the guard.
struct WindowProbe {
  std::string geometry;  // "(x,y) widthxheight" of the outer rectangle
  bool on_screen = false;  // at least half of the window lies on monitors
  bool anchored = false;   // right and top edge within 2 pixels of one monitor's
};

// Absent when the window's position, size or the monitor list cannot be read, or there is no
// monitor.
std::optional<WindowProbe> probe_main_window(const shell::AppHandle& app, shell::Window& window);

// The listed monitor whose id the guard last recorded; none without one.
std::optional<shell::Monitor> last_anchored_monitor(const shell::AppHandle& app);

// The monitor to dock to and its rectangle: the target (or, for a window off every monitor with
// no explicit target, the last anchored monitor), then the last anchored monitor, then the
// primary one, the first whose rectangle lies on the monitors. Each rejected candidate and the
// fallback taken are written to the window-guard log. None when every candidate is rejected.
std::optional<std::pair<shell::Monitor, DockRect>> choose_dock_geometry(const shell::AppHandle& app,
                                                                        shell::Window& window,
                                                                        std::optional<std::string_view> target,
                                                                        std::uint32_t panel_width);

// Docks the window again with the width and target the guard holds; true when the rectangle was
// applied. False without the guard.
bool reanchor_main_window(const shell::AppHandle& app, shell::Window& window);

// Re-docks the window when it is off-screen or off its monitor's right edge, and writes a
// "reanchor" line. Nothing once the guard is stopped.
void reanchor_if_needed(const shell::AppHandle& app, shell::Window& window, std::string_view reason);

}  // namespace app
