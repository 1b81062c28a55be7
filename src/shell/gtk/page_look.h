#pragma once
// What the page cover reads of a window to learn that a page's first frame is in it, and what it
// concludes. A look reads a few rows of pixels across the view, never more than kLookPixels
// whatever the window's size, because the rows are copied on the main thread in the middle of a
// draw. A page gets at most kLooksPerPage looks, because a page that paints nothing but the
// window's empty background (a blank page) would otherwise be looked at on every draw for as long
// as it stays.

#include <cstdint>
#include <vector>

namespace shell::gtk {

// A rectangle of the view, in its own (logical) pixels.
struct LookArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Pixels read in one look at most.
inline constexpr int kLookPixels = 16384;
// Rows read in one look at most. A view up to kLookPixels / kLookRows (682) pixels wide, such as
// the panel's, gets them all: a row every 1/24 of its height finds the closed panel's 100-pixel
// handle at any height on a screen up to 2400 pixels tall. A wider view gets fewer rows, each
// across its whole width.
inline constexpr int kLookRows = 24;
// Looks at one page at most. A new web process took 1 to 6 draws of the view before its first
// frame was in it (measured under Xvfb at start-up, on opening the board and after web-process
// ends); after this many the page counts as on screen even if every look saw only the empty
// background, which is then what the page paints.
inline constexpr int kLooksPerPage = 16;

// The rows a look reads in a view of `width` x `height`: evenly spread from top to bottom, each
// one pixel tall and as wide as the view (the budget allowing), none outside the view.
std::vector<LookArea> look_areas(int width, int height);

// Pixels as cairo holds them: 32-bit native-endian premultiplied ARGB (or xRGB when `with_alpha`
// is false) in `height` rows of `width`, `stride` bytes apart.
struct PixelRows {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool with_alpha = true;
};

// The window's empty background (components 0 to 1, not premultiplied) as one pixel of PixelRows.
std::uint32_t empty_pixel(double red, double green, double blue, double alpha, bool with_alpha);

// Whether any pixel differs from `empty` by more than rounding: the view painted some of its page.
bool shows_page(const PixelRows& pixels, std::uint32_t empty);

// Whether a page counts as on screen after `looks` looks, the last of which saw its frame or not.
bool counts_as_on_screen(int looks, bool saw_page);

}  // namespace shell::gtk
