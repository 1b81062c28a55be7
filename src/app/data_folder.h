#pragma once
// The program's local data folder: $XDG_DATA_HOME/<bundle identifier>, with ~/.local/share in
// place of XDG_DATA_HOME when that is unset or not an absolute path. It holds "data-backup",
// "tray-assets", "logs" and the web view's own storage.

#include <filesystem>
#include <string_view>

#include "shell/app.h"

namespace app {

// The local data folder of `identifier`, from the environment. Fails when neither an absolute
// XDG_DATA_HOME nor an absolute HOME is set. Creates nothing and does not look at the disk.
shell::Result<std::filesystem::path> local_data_path_for(std::string_view identifier);

// The local data folder of the running application (its bundle identifier).
shell::Result<std::filesystem::path> app_local_data_path(const shell::AppHandle& app);

}  // namespace app
