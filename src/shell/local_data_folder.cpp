#include "shell/local_data_folder.h"

#include <cstdlib>
#include <optional>

namespace shell {
namespace {

// An environment value that may serve as a base folder: set, and an absolute path.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

Result<std::filesystem::path> local_data_folder(std::string_view identifier) {
  if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home / identifier;
  if (auto home = absolute_env("HOME")) return *home / ".local" / "share" / identifier;
  return make_error("unknown path");
}

}  // namespace shell
