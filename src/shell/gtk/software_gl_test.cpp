// How the back end tells a machine that draws OpenGL in software: a render node it may open
// under the DRI folder means a GPU, unless Mesa is told to use software anyway.

#include "shell/gtk/software_gl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace shell::gtk {
namespace {

namespace fs = std::filesystem;

struct DriFolder {
  fs::path path;
  explicit DriFolder(const std::vector<std::string>& files) {
    path = fs::temp_directory_path() / ("ombrelute-dri-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
    for (const auto& name : files) std::ofstream(path / name).put('\0');
  }
  ~DriFolder() { fs::remove_all(path); }
  static inline int counter = 0;
};

TEST(SoftwareGl, RenderNodeMeansGpuUnlessSoftwareIsForced) {
  struct Case {
    std::vector<std::string> files;
    const char* libgl_always_software;
    bool software;
  };
  const Case cases[] = {
      {{"card0", "renderD128"}, nullptr, false},
      {{"renderD129"}, "", false},
      {{"renderD128"}, "0", false},
      {{"renderD128"}, "1", true},
      {{"renderD128"}, "true", true},
      {{"card0"}, nullptr, true},
      {{"by-path"}, nullptr, true},
      {{}, nullptr, true},
  };
  for (const auto& c : cases) {
    DriFolder folder(c.files);
    EXPECT_EQ(renders_gl_in_software(c.libgl_always_software, folder.path.string()), c.software)
        << testing::PrintToString(c.files) << " LIBGL_ALWAYS_SOFTWARE=" << (c.libgl_always_software ? c.libgl_always_software : "(unset)");
  }
}

TEST(SoftwareGl, MissingDriFolderMeansSoftware) {
  EXPECT_FALSE(has_render_node("/nonexistent/ombrelute/dri"));
  EXPECT_TRUE(renders_gl_in_software(nullptr, "/nonexistent/ombrelute/dri"));
}

}  // namespace
}  // namespace shell::gtk
