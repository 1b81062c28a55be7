#pragma once
// The notification-area icon through Ayatana AppIndicator. The indicator has no tooltip and no
// left-click activation of its own: its title stands for the tooltip, a left click opens the menu,
// and its secondary activation (a middle click) is reported as a double click.

#include <memory>
#include <string>

#include "shell/gtk/gtk_shell.h"
#include "shell/tray.h"

namespace shell::gtk {

// Main thread only. The icon is written as a PNG file under `icon_folder`: the indicator takes
// icons by file only.
base::Result<std::shared_ptr<TrayIcon>> create_tray_icon(std::shared_ptr<Shell> shell, const TrayIconSpec& spec,
                                                   const std::string& icon_folder);

}  // namespace shell::gtk
