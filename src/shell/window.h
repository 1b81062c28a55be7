#pragma once
// A window with its web view, addressed by label. Every call may come from any thread; back ends
// carry it out on the main thread. Calls answer errors as values; callers that must not fail drop
// them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/context.h"
#include "shell/geometry.h"
#include "shell/json.h"
#include "base/result.h"

namespace shell {

// What a window last reported of itself, as the back end keeps it.
struct WindowMirror {
  bool visible = false;    // shown (also while minimized), not hidden
  bool minimized = false;
  PhysicalPosition position;  // outer top-left corner, physical pixels
  PhysicalSize size;          // outer size, physical pixels
  bool operator==(const WindowMirror&) const = default;
};

// A rectangle of a window in physical pixels from its outer top-left corner. A point lies on it
// when left <= x < left + width and top <= y < top + height: the right and bottom borders are outside.
struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WindowRect&) const = default;
};

bool window_rect_contains(const WindowRect& rect, PhysicalPosition point);

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual base::Result<void> show() = 0;
  // Shows the window, restoring it when minimized, without giving it the keyboard focus.
  virtual base::Result<void> show_without_focus() = 0;
  virtual base::Result<void> hide() = 0;
  virtual base::Result<void> set_focus() = 0;
  virtual base::Result<void> minimize() = 0;
  virtual base::Result<void> unminimize() = 0;
  virtual base::Result<void> maximize() = 0;
  virtual base::Result<void> unmaximize() = 0;
  // Asks the window to close, as its close button does (raises CloseRequested).
  virtual base::Result<void> close() = 0;
  // Destroys the window at once.
  virtual base::Result<void> destroy() = 0;
  virtual base::Result<void> start_dragging() = 0;
  // Draws the whole window again now.
  virtual base::Result<void> repaint() = 0;
  // Loads the window's page at once when it has ended and no load of it has started since, without
  // showing the window. A window kept hidden until its page shows it (the panel before its page is
  // ready) asks this of a show, which its lost page cannot make.
  virtual base::Result<void> load_owed_page() = 0;

  virtual base::Result<bool> is_visible() = 0;
  virtual base::Result<bool> is_minimized() = 0;
  virtual base::Result<bool> is_maximized() = 0;
  virtual base::Result<bool> is_focused() = 0;
  virtual base::Result<bool> is_decorated() = 0;
  virtual base::Result<bool> is_resizable() = 0;
  virtual base::Result<bool> is_always_on_top() = 0;

  virtual base::Result<void> set_always_on_top(bool on) = 0;
  virtual base::Result<void> set_decorations(bool on) = 0;
  virtual base::Result<void> set_shadow(bool on) = 0;
  virtual base::Result<void> set_skip_taskbar(bool on) = 0;
  // On: the mouse goes through the window to what lies below it; off: the window takes it.
  // Either replaces a rectangle set by set_ignore_cursor_events_except.
  virtual base::Result<void> set_ignore_cursor_events(bool ignore) = 0;
  // The mouse goes through the window everywhere except on `keep`, where the window goes on taking
  // it: a transparent window clickable only where it draws something. The window system itself
  // routes the mouse, so nothing needs to watch the pointer.
  virtual base::Result<void> set_ignore_cursor_events_except(WindowRect keep) = 0;
  virtual base::Result<void> set_background_color(std::optional<Rgba> color) = 0;
  virtual base::Result<void> set_icon(const Image& icon) = 0;

  // Geometry in physical pixels.
  virtual base::Result<void> set_position(PhysicalPosition position) = 0;
  virtual base::Result<void> set_size(PhysicalSize size) = 0;
  virtual base::Result<PhysicalPosition> outer_position() = 0;
  virtual base::Result<PhysicalPosition> inner_position() = 0;
  virtual base::Result<PhysicalSize> outer_size() = 0;
  virtual base::Result<PhysicalSize> inner_size() = 0;
  virtual base::Result<double> scale_factor() = 0;
  virtual base::Result<std::optional<Monitor>> current_monitor() = 0;

  // A copy of the window's state that the back end keeps current from the window's own reports.
  // Safe from any thread and never waits for the main thread, so threads that watch the program
  // while its main thread may be stuck can read it.
  virtual WindowMirror mirror() const = 0;

  // The platform's handle of the window (an X11 window id on the GTK back end); an error until
  // the window has one.
  virtual base::Result<std::uint64_t> native_handle() = 0;

  // Evaluates `script` in the window's page. Scripts are built with JSON-encoded values only.
  virtual base::Result<void> eval(const std::string& script) = 0;
  // Evaluates `script` likewise and calls `answer` once, on the main thread, with whether its value
  // is `true`, or an error when the page could not run it. Main thread only.
  virtual void eval_answering(const std::string& script, std::function<void(base::Result<bool>)> answer) = 0;

  // Delivers an application event to the page (calls the bridge's dispatch in the page).
  virtual base::Result<void> deliver_event(const std::string& event, const Json& payload);
};

// The script that delivers an application event to a page's bridge.
std::string event_dispatch_script(const std::string& event, const Json& payload);

}  // namespace shell
