// Proves where the local data folder is: under an absolute XDG_DATA_HOME, else under
// ~/.local/share, and nowhere when neither base is usable.

#include "shell/local_data_folder.h"

#include <cstdlib>
#include <optional>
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

}  // namespace
}  // namespace shell
