/*
 * Resolves the running application's local data folder from its bundle identifier.
 */
#include "app/data_folder.h"

#include "shell/local_data_folder.h"

namespace app {

base::Result<std::filesystem::path> app_local_data_path(const shell::AppHandle& app) {
  // Any error from the shell's lookup is passed back unchanged.
  return shell::local_data_folder(app.context().identifier);
}

}  // namespace app
