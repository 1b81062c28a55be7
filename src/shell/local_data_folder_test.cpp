// Proves where the local data folder is (under an absolute XDG_DATA_HOME, else under
// ~/.local/share, and nowhere when neither base is usable) and where the Downloads folder is.

#include "shell/local_data_folder.h"

#include <cstdlib>
#include <optional>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace shell {
namespace {

// Sets an environment variable (null: unsets it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

TEST(LocalDataFolderTest, FollowsTheXdgRule) {
  struct Case {
    const char* data_home;
    const char* home;
    const char* expected;  // null: no folder
  };
  const Case cases[] = {
      {"/data/home", "/home/u", "/data/home/com.ombrelute.app"},
      {"relative/data", "/home/u", "/home/u/.local/share/com.ombrelute.app"},
      {"", "/home/u", "/home/u/.local/share/com.ombrelute.app"},
      {nullptr, "/home/u", "/home/u/.local/share/com.ombrelute.app"},
      {nullptr, nullptr, nullptr},
      {"relative", "also/relative", nullptr},
  };
  for (const auto& c : cases) {
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    ScopedEnv home("HOME", c.home);
    auto folder = local_data_folder("com.ombrelute.app");
    if (c.expected) {
      ASSERT_TRUE(folder.ok()) << c.data_home;
      EXPECT_EQ(folder.value(), std::filesystem::path(c.expected));
    } else {
      EXPECT_FALSE(folder.ok());
    }
  }
}

// The export folder: the environment's XDG_DOWNLOAD_DIR, else the user-dirs.dirs line with
// "$HOME" expanded, else ~/Downloads.
TEST(DownloadFolderTest, FollowsTheXdgUserDirsRule) {
  char pattern[] = "/tmp/download_folder_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path config = pattern;
  struct Case {
    const char* env;
    const char* user_dirs;  // null: no file
    const char* home;
    const char* expected;   // null: no folder
  };
  const Case cases[] = {
      {"/isolated/downloads", "XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"", "/home/u", "/isolated/downloads"},
      {nullptr, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"", "/home/u",
       "/home/u/Telechargements"},
      {"relative", "XDG_DOWNLOAD_DIR=\"/mnt/dl\"", "/home/u", "/mnt/dl"},
      {nullptr, "XDG_DOWNLOAD_DIR=\"relative\"", "/home/u", "/home/u/Downloads"},
      {nullptr, nullptr, "/home/u", "/home/u/Downloads"},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(config / "user-dirs.dirs");
    if (c.user_dirs) std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n" << c.user_dirs << "\n";
    ScopedEnv env("XDG_DOWNLOAD_DIR", c.env);
    ScopedEnv config_home("XDG_CONFIG_HOME", pattern);
    ScopedEnv home("HOME", c.home);
    auto folder = download_folder();
    if (c.expected) {
      ASSERT_TRUE(folder.ok()) << c.user_dirs;
      EXPECT_EQ(folder.value(), std::filesystem::path(c.expected));
    } else {
      EXPECT_FALSE(folder.ok());
    }
  }
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace shell
