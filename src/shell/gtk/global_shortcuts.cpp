#include "shell/gtk/global_shortcuts.h"

#include <gtk/gtk.h>

#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace shell::gtk {

namespace {

// Caps Lock and Num Lock (Mod2 on nearly every layout) must not keep a shortcut from matching, so
// each combination is grabbed with every state of the two.
constexpr unsigned int kIgnoredModifiers[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned int kRelevantModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

}  // namespace

GlobalShortcuts::~GlobalShortcuts() {
  if (filtering_) gdk_window_remove_filter(nullptr, &GlobalShortcuts::filter, this);
}

void GlobalShortcuts::install_filter() {
  if (filtering_) return;
  filtering_ = true;
  // Without this, holding the keys sends a release before every repeated press.
  XkbSetDetectableAutoRepeat(xdisplay(), True, nullptr);
  // Grabbed keys arrive as events of the root window, which GDK passes to filters only.
  gdk_window_add_filter(nullptr, &GlobalShortcuts::filter, this);
}

base::Result<void> GlobalShortcuts::add(const std::string& accelerator) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return base::make_error("global shortcuts need an X11 display");
  if (grabs_.count(accelerator) != 0) return base::make_error("the shortcut " + accelerator + " is registered already");
  auto combination = parse_accelerator(accelerator);
  if (!combination) return std::move(combination).take_error();
  Display* x = xdisplay();
  unsigned int keycode = XKeysymToKeycode(x, combination.value().keysym);
  if (keycode == 0) return base::make_error("no key of this keyboard gives " + accelerator);
  ::Window root = DefaultRootWindow(x);
  gdk_x11_display_error_trap_push(display);
  for (unsigned int ignored : kIgnoredModifiers) {
    XGrabKey(x, static_cast<int>(keycode), combination.value().modifiers | ignored, root, False, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(x, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    gdk_x11_display_error_trap_push(display);
    for (unsigned int ignored : kIgnoredModifiers) {
      XUngrabKey(x, static_cast<int>(keycode), combination.value().modifiers | ignored, root);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return base::make_error("the shortcut " + accelerator + " is held by another program");
  }
  grabs_[accelerator] = Grab{combination.value(), keycode, false};
  install_filter();
  return {};
}

base::Result<void> GlobalShortcuts::remove(const std::string& accelerator) {
  auto found = grabs_.find(accelerator);
  if (found == grabs_.end()) return base::make_error("the shortcut " + accelerator + " is not registered");
  GdkDisplay* display = gdk_display_get_default();
  Display* x = xdisplay();
  gdk_x11_display_error_trap_push(display);
  for (unsigned int ignored : kIgnoredModifiers) {
    XUngrabKey(x, static_cast<int>(found->second.keycode), found->second.combination.modifiers | ignored,
               DefaultRootWindow(x));
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  grabs_.erase(found);
  return {};
}

GdkFilterReturn GlobalShortcuts::filter(GdkXEvent* xevent_data, GdkEvent*, gpointer data) {
  auto* self = static_cast<GlobalShortcuts*>(data);
  auto* xevent = static_cast<XEvent*>(xevent_data);
  if (xevent->type != KeyPress && xevent->type != KeyRelease) return GDK_FILTER_CONTINUE;
  bool pressed = xevent->type == KeyPress;
  unsigned int state = xevent->xkey.state & kRelevantModifiers;
  for (auto& [accelerator, grab] : self->grabs_) {
    if (grab.keycode != xevent->xkey.keycode) continue;
    if (pressed) {
      if (state != grab.combination.modifiers) continue;
      // A held key repeats its press; the shortcut was pressed once.
      if (grab.pressed) return GDK_FILTER_REMOVE;
    } else if (!grab.pressed) {
      // A release ends the shortcut that was pressed, whichever modifiers were let go first.
      continue;
    }
    grab.pressed = pressed;
    auto shell = self->shell_.lock();
    if (shell && shell->host) shell->host->on_shortcut(accelerator, pressed);
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace shell::gtk
