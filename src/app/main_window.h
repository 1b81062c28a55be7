#pragma once
// Showing, hiding and readiness of the panel window "main".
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

#include "shell/app.h"

namespace app {

inline constexpr std::string_view kShowRequestScript =
    "window.dispatchEvent(new CustomEvent('ombrelute-native-show-request'));";

// How long after a hide a focus gain of the hidden window asks for no show.
inline constexpr std::chrono::milliseconds kHideFocusGrace{280};
// How long after set-up the page is asked to show itself when it has not reported ready.
inline constexpr std::chrono::milliseconds kShowFallbackDelay{4000};

// Clears `flag` after `delay` on a one-shot thread of its own; at once when no thread can be had.
void release_after(std::shared_ptr<std::atomic<bool>> flag, std::chrono::milliseconds delay);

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
base::Result<shell::Json> notify_webview_ready(const shell::AppHandle& app);

// The command `hide_main_window`. Answers null, or "suppress_focus_restore state not initialized".
base::Result<shell::Json> hide_main_window(const shell::AppHandle& app);

}  // namespace app
