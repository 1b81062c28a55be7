#pragma once
// The per-user folders the program resolves: the local data folder of an application,
// $XDG_DATA_HOME/<identifier> (with ~/.local/share in place of XDG_DATA_HOME when that is unset or
// not an absolute path), and the user's Downloads folder.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace shell {

// Fails with "unknown path" when neither an absolute XDG_DATA_HOME nor an absolute HOME is set.
// Creates nothing and does not look at the disk.
base::Result<std::filesystem::path> local_data_folder(std::string_view identifier);

// The XDG download folder: an absolute XDG_DOWNLOAD_DIR from the environment, else the
// XDG_DOWNLOAD_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default, "$HOME/"
// expanded), else ~/Downloads. Fails with "unknown path" without an absolute HOME where one is
// needed. Creates nothing.
base::Result<std::filesystem::path> download_folder();

}  // namespace shell
