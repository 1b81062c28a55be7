#pragma once
// Monitors and the cursor in physical pixels.

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "shell/geometry.h"
#include "base/result.h"

namespace shell::gtk {

Monitor monitor_of(GdkMonitor* monitor);
std::vector<Monitor> all_monitors();
// The primary monitor, or the first one when the display names none.
std::optional<Monitor> primary_monitor();
base::Result<PhysicalPosition> cursor_position();

}  // namespace shell::gtk
