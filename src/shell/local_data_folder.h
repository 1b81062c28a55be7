#pragma once
// The per-user local data folder of an application: $XDG_DATA_HOME/<identifier>, with
// ~/.local/share in place of XDG_DATA_HOME when that is unset or not an absolute path.

#include <filesystem>
#include <string_view>

#include "shell/result.h"

namespace shell {

// Fails with "unknown path" when neither an absolute XDG_DATA_HOME nor an absolute HOME is set.
// Creates nothing and does not look at the disk.
Result<std::filesystem::path> local_data_folder(std::string_view identifier);

}  // namespace shell
