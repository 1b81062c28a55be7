#include "shell/gtk/x11_queries.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>

// Xlib last: it defines macros (None, Status, Bool) that other headers must not see.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

namespace shell::gtk {

namespace {

std::int64_t floor_div(std::int64_t value, std::int64_t by) {
  std::int64_t q = value / by;
  return (value % by != 0 && value < 0) ? q - 1 : q;
}

std::int64_t ceil_div(std::int64_t value, std::int64_t by) { return -floor_div(-value, by); }

int clamp_to_int(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN / 2, INT_MAX / 2));
}

}  // namespace

ShapeRect input_shape_rect(const WindowRect& keep, PhysicalPosition client_offset, int scale) {
  const std::int64_t by = std::max(scale, 1);
  const std::int64_t left = std::int64_t{keep.left} - client_offset.x;
  const std::int64_t top = std::int64_t{keep.top} - client_offset.y;
  const std::int64_t x0 = floor_div(left, by);
  const std::int64_t y0 = floor_div(top, by);
  const std::int64_t x1 = keep.width == 0 ? x0 : ceil_div(left + keep.width, by);
  const std::int64_t y1 = keep.height == 0 ? y0 : ceil_div(top + keep.height, by);
  return ShapeRect{clamp_to_int(x0), clamp_to_int(y0), clamp_to_int(x1 - x0), clamp_to_int(y1 - y0)};
}

namespace {

// One CARDINAL or WINDOW value of a property; none when the window does not have it.
std::optional<unsigned long> single_value(Display* display, ::Window window, Atom property, Atom type) {
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &format, &count, &remaining,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  if (data && actual_type == type && format == 32 && count == 1) value = reinterpret_cast<unsigned long*>(data)[0];
  if (data) XFree(data);
  return value;
}

// `_NET_WM_PID` of `window` or of its nearest ancestor that has one.
std::optional<std::int64_t> process_of(Display* display, ::Window window) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  ::Window root = DefaultRootWindow(display);
  // A window tree is shallow; the bound only guards against a server that answers nonsense.
  for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth) {
    if (auto pid = single_value(display, window, pid_atom, XA_CARDINAL)) return static_cast<std::int64_t>(*pid);
    ::Window parent = 0;
    ::Window found_root = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &found_root, &parent, &children, &count)) break;
    if (children) XFree(children);
    window = parent;
  }
  return std::nullopt;
}

}  // namespace

base::Result<std::optional<std::int64_t>> active_window_process_id() {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return base::make_error("no X11 display");
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  gdk_x11_display_error_trap_push(gdk_display);
  Atom active_atom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  std::optional<unsigned long> active = single_value(display, DefaultRootWindow(display), active_atom, XA_WINDOW);
  ::Window window = active.value_or(0);
  if (!active) {
    // No window manager keeps _NET_ACTIVE_WINDOW: the focus window is the active one.
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    if (window == PointerRoot) window = 0;
  }
  std::optional<std::int64_t> pid;
  if (window != 0) pid = process_of(display, window);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  return pid;
}

std::optional<std::vector<std::uint64_t>> stacked_client_windows() {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  Atom stacking_atom = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(gdk_display);
  int status = XGetWindowProperty(display, DefaultRootWindow(display), stacking_atom, 0, kMaxStackedWindows, False,
                                  XA_WINDOW, &actual_type, &format, &count, &remaining, &data);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  if (status != Success) return std::nullopt;
  std::optional<std::vector<std::uint64_t>> windows;
  if (data && actual_type == XA_WINDOW && format == 32 && remaining == 0) {
    // Xlib hands 32-bit items in longs.
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    windows.emplace(ids, ids + count);
  }
  if (data) XFree(data);
  return windows;
}

StackingWatch::~StackingWatch() {
  if (pending_read_ != 0) g_source_remove(pending_read_);
  if (filtering_) gdk_window_remove_filter(nullptr, &StackingWatch::filter, this);
}

void StackingWatch::start(Listener listener) {
  if (started_) return;
  started_ = true;
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return;
  listener_ = std::move(listener);
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  root_ = DefaultRootWindow(display);
  stacking_atom_ = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
  // The window manager announces each new order by replacing the root window's list. GDK selects
  // events of the root window that it needs itself (its size, for the monitors) without keeping
  // them in its own mask, so the property changes are added to what the root window sends now.
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, root_, &attributes)) return;
  XSelectInput(display, root_, attributes.your_event_mask | PropertyChangeMask);
  // GDK hands events of the root window to filters only.
  gdk_window_add_filter(nullptr, &StackingWatch::filter, this);
  filtering_ = true;
}

GdkFilterReturn StackingWatch::filter(GdkXEvent* xevent_data, GdkEvent*, gpointer data) {
  auto* self = static_cast<StackingWatch*>(data);
  const auto* xevent = static_cast<const XEvent*>(xevent_data);
  if (xevent->type != PropertyNotify || xevent->xproperty.window != self->root_ ||
      xevent->xproperty.atom != self->stacking_atom_ || self->pending_read_ != 0) {
    return GDK_FILTER_CONTINUE;
  }
  // Read after the events already queued, so a burst of changes is read once; just below GDK's
  // events and above drawing, so the web views' frames do not put it off.
  self->pending_read_ = g_idle_add_full(G_PRIORITY_DEFAULT + 1, &StackingWatch::read_and_tell, self, nullptr);
  return GDK_FILTER_CONTINUE;
}

gboolean StackingWatch::read_and_tell(gpointer data) {
  auto* self = static_cast<StackingWatch*>(data);
  self->pending_read_ = 0;
  if (auto stacking = stacked_client_windows()) self->listener_(*stacking);
  return G_SOURCE_REMOVE;
}

OwnWindowsCursor::~OwnWindowsCursor() {
  if (display_) XCloseDisplay(display_);
}

void OwnWindowsCursor::add_window(std::uint64_t xid) {
  std::lock_guard lock(mutex_);
  windows_.insert(xid);
}

void OwnWindowsCursor::remove_window(std::uint64_t xid) {
  std::lock_guard lock(mutex_);
  windows_.erase(xid);
}

bool OwnWindowsCursor::connect() {
  if (tried_) return display_ != nullptr;
  tried_ = true;
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  int event_base = 0;
  int error_base = 0;
  xfixes_ = XFixesQueryExtension(display_, &event_base, &error_base) != 0;
  if (xfixes_) load_busy_pictures();
  return true;
}

void OwnWindowsCursor::load_busy_pictures() {
  // The names GDK asks the theme for when a page shows its wait and progress cursors.
  static constexpr const char* kBusyNames[] = {"wait", "watch", "progress", "left_ptr_watch", "half-busy"};
  const char* theme = XcursorGetTheme(display_);
  const int size = XcursorGetDefaultSize(display_);
  for (const char* name : kBusyNames) {
    XcursorImages* images = XcursorLibraryLoadImages(name, theme, size);
    if (!images) continue;
    for (int i = 0; i < images->nimage; ++i) {
      const XcursorImage* image = images->images[i];
      CursorPicture picture{name, image->width, image->height, image->xhot, image->yhot, {}};
      picture.pixels.assign(image->pixels, image->pixels + static_cast<std::size_t>(image->width) * image->height);
      busy_pictures_.push_back(std::move(picture));
    }
    XcursorImagesDestroy(images);
  }
}

namespace {

bool shows_picture(const XFixesCursorImage& image, const OwnWindowsCursor::CursorPicture& picture) {
  if (image.width != picture.width || image.height != picture.height || image.xhot != picture.x_hot ||
      image.yhot != picture.y_hot) {
    return false;
  }
  // XFixes hands each ARGB pixel in an unsigned long.
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    if (static_cast<std::uint32_t>(image.pixels[i]) != picture.pixels[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string> OwnWindowsCursor::name_over_own_windows() {
  std::lock_guard lock(mutex_);
  if (!connect() || !xfixes_ || windows_.empty()) return std::nullopt;
  // Walk down from the root along the windows under the pointer: a window manager's frame, then
  // our window inside it. A window that vanished meanwhile makes a request fail; GDK's error
  // handler ignores errors of connections it did not open, and the walk then ends.
  ::Window window = DefaultRootWindow(display_);
  bool ours = false;
  for (int depth = 0; depth < 64 && window != 0 && !ours; ++depth) {
    ::Window root = 0;
    ::Window child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, window, &root, &child, &root_x, &root_y, &x, &y, &mask)) return std::nullopt;
    ours = windows_.count(child) != 0;
    window = child;
  }
  if (!ours) return std::nullopt;
  XFixesCursorImage* image = XFixesGetCursorImage(display_);
  if (!image) return std::nullopt;
  std::string name = image->name ? image->name : "";
  if (name.empty()) {
    for (const auto& picture : busy_pictures_) {
      if (shows_picture(*image, picture)) {
        name = picture.name;
        break;
      }
    }
  }
  XFree(image);
  return name;
}

}  // namespace shell::gtk
