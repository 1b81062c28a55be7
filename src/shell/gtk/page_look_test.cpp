// The look for a page's first frame costs the same whatever the window's size, still finds a small
// thing a page paints (the panel's handle), tells a page from the empty background in either pixel
// format, and ends: a page that paints only the background counts as on screen after kLooksPerPage
// looks.

#include "shell/gtk/page_look.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace shell::gtk {
namespace {

struct Size {
  int width;
  int height;
};

TEST(PageLook, ReadsAFewRowsInsideTheViewWithinOneBudgetWhateverItsSize) {
  const Size sizes[] = {{1, 1},       {361, 1},     {361, 800},    {361, 2160},  {600, 2160},
                        {1280, 800},  {3840, 2160}, {7680, 4320},  {20000, 50}, {100000, 3}};
  for (const Size size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const std::vector<LookArea> areas = look_areas(size.width, size.height);
    ASSERT_FALSE(areas.empty());
    EXPECT_LE(areas.size(), static_cast<std::size_t>(kLookRows));
    long long pixels = 0;
    for (const LookArea& area : areas) {
      EXPECT_GE(area.x, 0);
      EXPECT_GE(area.y, 0);
      EXPECT_GT(area.width, 0);
      EXPECT_GT(area.height, 0);
      EXPECT_LE(area.x + area.width, size.width);
      EXPECT_LE(area.y + area.height, size.height);
      pixels += static_cast<long long>(area.width) * area.height;
    }
    EXPECT_LE(pixels, kLookPixels);
  }
  EXPECT_TRUE(look_areas(0, 800).empty());
  EXPECT_TRUE(look_areas(361, -1).empty());
}

TEST(PageLook, FindsThePanelHandleAtAnyHeight) {
  // The closed panel paints only its handle: 16 x 100 at the right edge of its window.
  const int handle_width = 16;
  const int handle_height = 100;
  for (const Size size : {Size{361, 800}, Size{361, 2160}, Size{600, 2160}}) {
    const std::vector<LookArea> areas = look_areas(size.width, size.height);
    for (int top = 0; top + handle_height <= size.height; ++top) {
      bool read = false;
      for (const LookArea& area : areas) {
        read = read || (area.y < top + handle_height && top < area.y + area.height &&
                        area.x + area.width > size.width - handle_width);
      }
      ASSERT_TRUE(read) << size.width << "x" << size.height << ", handle at " << top;
    }
  }
}

TEST(PageLook, EmptyPixelIsTheBackgroundAsCairoHoldsIt) {
  EXPECT_EQ(empty_pixel(0, 0, 0, 0, true), 0x00000000u);
  EXPECT_EQ(empty_pixel(1, 1, 1, 0.5, true), 0x80808080u);  // premultiplied
  EXPECT_EQ(empty_pixel(1, 0, 0, 1, true), 0xffff0000u);
  EXPECT_EQ(empty_pixel(1, 1, 1, 0.5, false), 0xffffffffu);  // no alpha: painted opaque
}

TEST(PageLook, ShowsPageWhenAnyPixelDiffersFromTheBackgroundBeyondRounding) {
  struct Case {
    const char* name;
    bool with_alpha;
    std::uint32_t empty;
    std::uint32_t pixel;  // put in the last row's last pixel
    bool shows;
  };
  const Case cases[] = {
      {"transparent background only", true, 0x00000000u, 0x00000000u, false},
      {"a faint shadow on transparent", true, 0x00000000u, 0x03000000u, true},
      {"rounding of the background", true, 0x80808080u, 0x82807e80u, false},
      {"a white page on transparent", true, 0x00000000u, 0xffffffffu, true},
      {"no alpha: its byte is not looked at", false, 0xffffffffu, 0x00ffffffu, false},
      {"no alpha: a grey pixel on white", false, 0xffffffffu, 0xfff0f0f0u, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Two rows of three pixels, each row padded to 16 bytes with bytes that are no pixel.
    const int width = 3;
    const int stride = 16;
    std::vector<unsigned char> data(static_cast<std::size_t>(stride) * 2, 0x5a);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t value = y == 1 && x == width - 1 ? each.pixel : each.empty;
        std::memcpy(data.data() + y * stride + x * 4, &value, 4);
      }
    }
    EXPECT_EQ(shows_page(PixelRows{data.data(), width, 2, stride, each.with_alpha}, each.empty), each.shows);
  }
  EXPECT_FALSE(shows_page(PixelRows{}, 0));
}

TEST(PageLook, APageThatPaintsOnlyTheBackgroundCountsAsOnScreenAfterTheLastLook) {
  for (int looks = 1; looks < kLooksPerPage; ++looks) {
    EXPECT_FALSE(counts_as_on_screen(looks, false)) << looks;
    EXPECT_TRUE(counts_as_on_screen(looks, true)) << looks;
  }
  EXPECT_TRUE(counts_as_on_screen(kLooksPerPage, false));
}

}  // namespace
}  // namespace shell::gtk
