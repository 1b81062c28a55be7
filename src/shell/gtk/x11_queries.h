#pragma once
// X11 queries beyond GDK: the owner of the active window, the pointer's cursor over the
// program's own windows for a thread that must not touch GTK, the input shape of a window, and
// the window manager's stacking order.

#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "base/result.h"
#include "shell/window.h"

// Xlib's Display, without Xlib's macros.
struct _XDisplay;

namespace shell::gtk {

// A rectangle in GDK's units (logical pixels: physical pixels divided by the window's scale).
struct ShapeRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ShapeRect&) const = default;
};

// The input shape, in the units of the GDK window of the client area, that covers `keep` (physical
// pixels from the window's outer top-left corner). `client_offset` is where the client area starts
// inside the outer window (the frame's left and top, physical); `scale` is GDK's whole-number
// scale. A rectangle that does not fall on whole logical pixels grows to the next ones around it,
// so every physical pixel of `keep` goes on taking the mouse.
ShapeRect input_shape_rect(const WindowRect& keep, PhysicalPosition client_offset, int scale);

// The process id in `_NET_WM_PID` of the window the window manager calls active
// (`_NET_ACTIVE_WINDOW`); without a window manager, of the window that holds the input focus or
// its nearest ancestor that names one. None when there is no such window or it names no process.
// Main thread only (it uses GDK's display connection).
base::Result<std::optional<std::int64_t>> active_window_process_id();

// The longest stacking list read; a window manager that lists more windows is taken to list none.
inline constexpr long kMaxStackedWindows = 4096;

// The client windows the window manager manages (shown or minimized), bottom to top as it stacks
// them (`_NET_CLIENT_LIST_STACKING`); none without a window manager that keeps the list, or when the
// list is longer than kMaxStackedWindows. Main thread only (it uses GDK's display connection).
std::optional<std::vector<std::uint64_t>> stacked_client_windows();

// Tells of the changes of the window manager's stacking order, read with stacked_client_windows.
// The changes that arrive together (a window mapped, raised and focused) are read once, after the
// last of them, and every later change is read again: the order told is the one in force, so none
// that matters is missed. Main thread only.
class StackingWatch {
 public:
  using Listener = std::function<void(const std::vector<std::uint64_t>& stacking)>;
  StackingWatch() = default;
  ~StackingWatch();
  StackingWatch(const StackingWatch&) = delete;
  StackingWatch& operator=(const StackingWatch&) = delete;

  // Starts watching (once; later calls do nothing). Without an X11 display nothing is told.
  void start(Listener listener);

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer data);
  static gboolean read_and_tell(gpointer data);

  bool started_ = false;
  bool filtering_ = false;
  unsigned long root_ = 0;
  unsigned long stacking_atom_ = 0;
  guint pending_read_ = 0;
  Listener listener_;
};

// Answers from any thread which cursor the pointer shows while it is over one of the program's
// windows. It keeps a display connection of its own, so a watching thread never shares GDK's.
class OwnWindowsCursor {
 public:
  OwnWindowsCursor() = default;
  ~OwnWindowsCursor();
  OwnWindowsCursor(const OwnWindowsCursor&) = delete;
  OwnWindowsCursor& operator=(const OwnWindowsCursor&) = delete;

  // The program's top-level windows (X window ids), kept by the windows as they come and go.
  void add_window(std::uint64_t xid);
  void remove_window(std::uint64_t xid);

  // The name of the current cursor ("wait", "progress", "left_ptr", ...) when the window under
  // the pointer is one of ours or lies inside one; none otherwise, without XFixes, or when the
  // display cannot be opened. GDK loads theme cursors as plain images, which the X server knows by
  // no name: those are told apart by their pixels from the theme's busy cursors.
  std::optional<std::string> name_over_own_windows();

  // A cursor image as the theme draws it: size, hot spot and ARGB pixels.
  struct CursorPicture {
    std::string name;
    unsigned width = 0;
    unsigned height = 0;
    unsigned x_hot = 0;
    unsigned y_hot = 0;
    std::vector<std::uint32_t> pixels;
  };

 private:
  bool connect();
  void load_busy_pictures();

  std::mutex mutex_;
  _XDisplay* display_ = nullptr;
  bool tried_ = false;
  bool xfixes_ = false;
  std::set<std::uint64_t> windows_;
  // Every frame of the theme's busy cursors, loaded on first use.
  std::vector<CursorPicture> busy_pictures_;
};

}  // namespace shell::gtk
