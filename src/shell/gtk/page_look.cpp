/*
 * Chooses the one-pixel rows a look copies from the view, turns the window's background into one
 * pixel as cairo stores it, and tells whether copied rows differ from it beyond rounding.
 * counts_as_on_screen ends the looks at a page.
 */
#include "shell/gtk/page_look.h"

#include <algorithm>
#include <cstdlib>

namespace shell::gtk {

std::vector<LookArea> look_areas(int width, int height) {
  std::vector<LookArea> areas;
  if (width <= 0 || height <= 0) return areas;
  const int row_width = std::min(width, kLookPixels);
  // Width 1280 gives 16384 / 1280 = 12 rows of 1280 pixels; width 361 gives 45, capped at 24; a
  // view 3 pixels tall gets 3 rows.
  const int rows = std::clamp(kLookPixels / row_width, 1, std::min(kLookRows, height));
  areas.reserve(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    // The middle of the row's band, so the top and bottom bands are read as well as the others.
    const long long y = (2LL * row + 1) * height / (2LL * rows);
    areas.push_back(LookArea{(width - row_width) / 2, static_cast<int>(y), row_width, 1});
  }
  return areas;
}

std::uint32_t empty_pixel(double red, double green, double blue, double alpha, bool with_alpha) {
  const double opacity = with_alpha ? alpha : 1.0;
  // Premultiplied and rounded: white at alpha 0.5 gives 128 in every channel.
  auto channel = [&](double value) { return static_cast<std::uint32_t>(value * opacity * 255.0 + 0.5); };
  return static_cast<std::uint32_t>(opacity * 255.0 + 0.5) << 24 | channel(red) << 16 | channel(green) << 8 |
         channel(blue);
}

namespace {

bool near(std::uint32_t pixel, std::uint32_t empty, bool with_alpha) {
  // Without alpha the top byte is not compared.
  for (int shift = with_alpha ? 24 : 16; shift >= 0; shift -= 8) {
    if (std::abs(static_cast<int>(pixel >> shift & 0xff) - static_cast<int>(empty >> shift & 0xff)) > 2) return false;
  }
  return true;
}

}  // namespace

bool shows_page(const PixelRows& pixels, std::uint32_t empty) {
  // Null data, as in a default PixelRows, counts as no page.
  if (!pixels.data) return false;
  for (int y = 0; y < pixels.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + static_cast<std::ptrdiff_t>(y) * pixels.stride);
    for (int x = 0; x < pixels.width; ++x) {
      if (!near(row[x], empty, pixels.with_alpha)) return true;
    }
  }
  return false;
}

bool counts_as_on_screen(int looks, bool saw_page) { return saw_page || looks >= kLooksPerPage; }

}  // namespace shell::gtk
