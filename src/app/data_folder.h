#pragma once
// The program's local data folder: $XDG_DATA_HOME/<bundle identifier>, with ~/.local/share in
// place of XDG_DATA_HOME when that is unset or not an absolute path. It holds "data-backup",
// "tray-assets", "logs" and the web view's own storage.

#include <filesystem>

#include "shell/app.h"

namespace app {

// The local data folder of the running application (its bundle identifier), by the one rule of
// shell/local_data_folder.h. Creates nothing and does not look at the disk.
base::Result<std::filesystem::path> app_local_data_path(const shell::AppHandle& app);

}  // namespace app
