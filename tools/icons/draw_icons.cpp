// draw_icons <folder>: draws the program's icon at every size the package uses and writes each as
// an RGBA PNG. The artwork is a rounded blue tile holding a slim white panel at its right edge and
// three list rows beside it: the docked panel and the lists it keeps.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Color {
  double r, g, b, a;
};

// Signed distance from (x, y) to a rounded rectangle; negative inside. All values in tile units.
double rounded_rect_distance(double x, double y, double left, double top, double right, double bottom,
                             double radius) {
  double cx = (left + right) / 2;
  double cy = (top + bottom) / 2;
  double hx = (right - left) / 2 - radius;
  double hy = (bottom - top) / 2 - radius;
  double qx = std::abs(x - cx) - hx;
  double qy = std::abs(y - cy) - hy;
  double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

Color over(Color top, Color bottom) {
  double a = top.a + bottom.a * (1 - top.a);
  if (a <= 0) return {0, 0, 0, 0};
  return {(top.r * top.a + bottom.r * bottom.a * (1 - top.a)) / a,
          (top.g * top.a + bottom.g * bottom.a * (1 - top.a)) / a,
          (top.b * top.a + bottom.b * bottom.a * (1 - top.a)) / a, a};
}

// The colour of the artwork at one point of the unit tile.
Color sample(double x, double y) {
  Color pixel{0, 0, 0, 0};
  if (rounded_rect_distance(x, y, 0.04, 0.04, 0.96, 0.96, 0.22) <= 0) {
    double t = y;
    pixel = {(0x5b + (0x35 - 0x5b) * t) / 255.0, (0x6c + (0x3f - 0x6c) * t) / 255.0,
             (0xff + (0xc8 - 0xff) * t) / 255.0, 1.0};
  }
  const Color white{1, 1, 1, 1};
  const Color soft_white{1, 1, 1, 0.82};
  if (rounded_rect_distance(x, y, 0.60, 0.18, 0.82, 0.82, 0.06) <= 0) pixel = over(white, pixel);
  for (double row : {0.34, 0.50, 0.66}) {
    bool dot = std::hypot(x - 0.24, y - row) <= 0.045;
    bool line = rounded_rect_distance(x, y, 0.32, row - 0.035, 0.52, row + 0.035, 0.035) <= 0;
    if (dot || line) pixel = over(soft_white, pixel);
  }
  return pixel;
}

std::vector<std::uint8_t> render(int size) {
  constexpr int kSamples = 8;  // per axis; enough to smooth the edges of the 16-pixel image
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Color c = sample((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      double n = kSamples * kSamples;
      out[0] = a > 0 ? static_cast<std::uint8_t>(std::lround(255 * r / a)) : 0;
      out[1] = a > 0 ? static_cast<std::uint8_t>(std::lround(255 * g / a)) : 0;
      out[2] = a > 0 ? static_cast<std::uint8_t>(std::lround(255 * b / a)) : 0;
      out[3] = static_cast<std::uint8_t>(std::lround(255 * a / n));
    }
  }
  return rgba;
}

bool write_png(const std::filesystem::path& path, int size, const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_icons <folder>\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  struct Output {
    const char* name;
    int size;
  };
  const Output outputs[] = {{"16x16.png", 16},   {"24x24.png", 24},         {"32x32.png", 32},
                            {"48x48.png", 48},   {"64x64.png", 64},         {"128x128.png", 128},
                            {"128x128@2x.png", 256}, {"256x256.png", 256},  {"icon.png", 512}};
  for (const Output& output : outputs) {
    if (!write_png(folder / output.name, output.size, render(output.size))) {
      std::fprintf(stderr, "draw_icons: cannot write %s\n", (folder / output.name).c_str());
      return 1;
    }
  }
  return 0;
}
