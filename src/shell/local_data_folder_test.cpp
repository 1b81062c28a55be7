// Proves where the local data folder is: under an absolute XDG_DATA_HOME, else under
// ~/.local/share, and nowhere when neither base is usable.

#include "app/data_folder.h"

#include <gtest/gtest.h>

#include "app/app_core2_test_support.h"

namespace app {
namespace {

using testing::ScopedEnv;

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
    auto folder = local_data_path_for("com.ombrelute.app");
    if (c.expected) {
      ASSERT_TRUE(folder.ok()) << c.data_home;
      EXPECT_EQ(folder.value(), std::filesystem::path(c.expected));
    } else {
      EXPECT_FALSE(folder.ok());
    }
  }
}

}  // namespace
}  // namespace app
