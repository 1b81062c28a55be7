#include "shell/local_data_folder.h"

#include <cstdlib>
#include <fstream>
#include <string>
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

// The value of the XDG_DOWNLOAD_DIR line of a user-dirs.dirs file (the format xdg-user-dirs
// writes: XDG_DOWNLOAD_DIR="$HOME/Downloads"), when it is absolute after expanding "$HOME".
std::optional<std::filesystem::path> download_dir_from_user_dirs(const std::filesystem::path& file,
                                                                 const std::optional<std::filesystem::path>& home) {
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
  // The file is a handful of short lines; a larger one is not the file we know.
  for (int lines = 0; lines < 256 && std::getline(in, line); ++lines) {
    if (line.size() > 4096 || !line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME")) {
      if (!home) return std::nullopt;
      value = home->string() + value.substr(5);
    }
    std::filesystem::path folder(value);
    if (folder.is_absolute()) return folder;
  }
  return std::nullopt;
}

}  // namespace

base::Result<std::filesystem::path> download_folder() {
  if (auto from_env = absolute_env("XDG_DOWNLOAD_DIR")) return *from_env;
  auto home = absolute_env("HOME");
  std::filesystem::path config;
  if (auto config_home = absolute_env("XDG_CONFIG_HOME")) config = *config_home;
  else if (home) config = *home / ".config";
  if (!config.empty()) {
    if (auto folder = download_dir_from_user_dirs(config / "user-dirs.dirs", home)) return *folder;
  }
  if (home) return *home / "Downloads";
  return base::make_error("unknown path");
}

base::Result<std::filesystem::path> local_data_folder(std::string_view identifier) {
  if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home / identifier;
  if (auto home = absolute_env("HOME")) return *home / ".local" / "share" / identifier;
  return base::make_error("unknown path");
}

}  // namespace shell
