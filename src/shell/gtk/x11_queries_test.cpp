// The input shape that keeps a window's rectangle clickable: physical pixels of the outer window
// become GDK's logical units of the client area, growing outward so no kept pixel is lost.
#include <gtest/gtest.h>

#include "shell/gtk/x11_queries.h"

namespace shell::gtk {
namespace {

struct ShapeCase {
  const char* name;
  WindowRect keep;
  PhysicalPosition client_offset;
  int scale;
  ShapeRect expected;
};

TEST(InputShape, KeptRectangleBecomesTheShapeInLogicalPixelsOfTheClientArea) {
  const ShapeCase cases[] = {
      {"scale 1, no frame: the same pixels", {329, 334, 32, 132}, {0, 0}, 1, {329, 334, 32, 132}},
      {"scale 2, whole logical pixels", {658, 668, 64, 264}, {0, 0}, 2, {329, 334, 32, 132}},
      {"scale 2, an odd top grows up and down", {658, 669, 64, 264}, {0, 0}, 2, {329, 334, 32, 133}},
      {"scale 3, odd corner and size", {1, 1, 4, 1}, {0, 0}, 3, {0, 0, 2, 1}},
      {"a frame moves the client area", {329, 334, 32, 132}, {2, 20}, 1, {327, 314, 32, 132}},
      {"left of the client area, scale 2", {-3, 0, 4, 2}, {0, 0}, 2, {-2, 0, 3, 1}},
      {"an empty rectangle stays empty", {329, 334, 0, 132}, {0, 0}, 2, {164, 167, 0, 66}},
      {"a scale below 1 counts as 1", {5, 6, 7, 8}, {0, 0}, 0, {5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input_shape_rect(c.keep, c.client_offset, c.scale), c.expected);
  }
}

}  // namespace
}  // namespace shell::gtk
