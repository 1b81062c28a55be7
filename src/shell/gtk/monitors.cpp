/*
 * Reads the default GDK display's monitors and converts each one's geometry and work area into
 * physical pixels by multiplying by that monitor's integer scale factor. The cursor is read
 * separately, straight from X11. Every query returns empty or an error when there is no default
 * display. The primary monitor is nullopt when the display names none.
 */
#include "shell/gtk/monitors.h"

#include <string>

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace shell::gtk {

namespace {

// GDK gives logical coordinates. For example, x 100 at scale 2 becomes 200.
PhysicalPosition scaled(int x, int y, int scale) { return PhysicalPosition{x * scale, y * scale}; }

PhysicalSize scaled_size(int width, int height, int scale) {
  return PhysicalSize{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
}

}  // namespace

Monitor monitor_of(GdkMonitor* monitor) {
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  Monitor result;
  // The name the system reports, none when it reports none.
  if (const char* model = gdk_monitor_get_model(monitor)) result.name = model;
  result.position = scaled(geometry.x, geometry.y, scale);
  result.size = scaled_size(geometry.width, geometry.height, scale);
  result.work_area_position = scaled(work_area.x, work_area.y, scale);
  result.work_area_size = scaled_size(work_area.width, work_area.height, scale);
  result.scale_factor = scale;
  return result;
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  // The monitor count is asked again on each pass, so the index stays within the display's current
  // count.
  for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
    monitors.push_back(monitor_of(gdk_display_get_monitor(display, index)));
  }
  return monitors;
}

std::optional<Monitor> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  // X11 may have no primary monitor; then none is primary, and callers take their fallbacks.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

base::Result<PhysicalPosition> cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  // XQueryPointer needs an X11 display, so any other GDK backend gets this error instead of a
  // position.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return base::make_error("no X11 display");
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  ::Window root = 0;
  ::Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned int mask = 0;
  // A false return means the pointer is on a different screen from this root window. In that case
  // root_x and root_y carry nothing usable.
  if (!XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &root_x, &root_y, &x, &y, &mask)) {
    return base::make_error("the cursor is on another screen");
  }
  // Root coordinates are already device pixels, so they are not multiplied by any scale factor.
  return PhysicalPosition{root_x, root_y};
}

}  // namespace shell::gtk
