#include "app/data_folder.h"

#include "shell/local_data_folder.h"

namespace app {

shell::Result<std::filesystem::path> local_data_path_for(std::string_view identifier) {
  return shell::local_data_folder(identifier);
}

shell::Result<std::filesystem::path> app_local_data_path(const shell::AppHandle& app) {
  return local_data_path_for(app.context().identifier);
}

}  // namespace app
