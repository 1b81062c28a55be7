#pragma once
// For tests and benchmarks of the thumbnails: progressive JPEGs written in as many scans as asked,
// by libjpeg with a scan script of their own (the program itself links no JPEG writer).

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// After <cstdio>: the library's header uses FILE without including it.
#include <jpeglib.h>

namespace tray_assets {

// A progressive JPEG of `width` x `height` in `scans` scans (3 or more): the DC coefficients of all
// three components first, then each AC coefficient of each component in a scan of its own, refined
// bit by bit until the count is reached, the DC refinement last. The picture is a gradient with
// noise, so every scan carries data. `restart` puts a restart marker after every that many blocks.
inline std::string progressive_jpeg(int width, int height, int scans, unsigned restart = 0) {
  auto scan = [](int components, int first, int ss, int se, int ah, int al) {
    jpeg_scan_info info{};
    info.comps_in_scan = components;
    for (int c = 0; c < components; ++c) info.component_index[c] = first + c;
    info.Ss = ss;
    info.Se = se;
    info.Ah = ah;
    info.Al = al;
    return info;
  };
  int depth = 0;  // refinement bits, so that the scans reach the count
  while (2 + 3 * 63 * (depth + 1) < scans && depth < 13) ++depth;
  std::vector<jpeg_scan_info> script{scan(3, 0, 0, 0, 0, 1)};
  for (int c = 0; c < 3; ++c)
    for (int k = 1; k <= 63; ++k) script.push_back(scan(1, c, k, k, 0, depth));
  for (int bit = depth; bit > 0; --bit)
    for (int c = 0; c < 3; ++c)
      for (int k = 1; k <= 63; ++k) script.push_back(scan(1, c, k, k, bit, bit - 1));
  while (static_cast<int>(script.size()) + 1 > scans) script.pop_back();
  script.push_back(scan(3, 0, 0, 0, 1, 0));

  jpeg_compress_struct writer;
  jpeg_error_mgr errors;
  writer.err = jpeg_std_error(&errors);
  jpeg_create_compress(&writer);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&writer, &out, &size);
  writer.image_width = static_cast<JDIMENSION>(width);
  writer.image_height = static_cast<JDIMENSION>(height);
  writer.input_components = 3;
  writer.in_color_space = JCS_RGB;
  jpeg_set_defaults(&writer);
  jpeg_set_quality(&writer, 85, TRUE);
  writer.scan_info = script.data();
  writer.num_scans = static_cast<int>(script.size());
  writer.restart_interval = restart;
  jpeg_start_compress(&writer, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  std::mt19937 noise(7);
  while (writer.next_scanline < writer.image_height) {
    unsigned y = writer.next_scanline;
    for (int x = 0; x < width; ++x) {
      unsigned n = noise() & 15;
      row[x * 3] = static_cast<unsigned char>(x * 255 / width + n);
      row[x * 3 + 1] = static_cast<unsigned char>(y * 255 / height + n);
      row[x * 3 + 2] = static_cast<unsigned char>(x + y);
    }
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&writer, &line, 1);
  }
  jpeg_finish_compress(&writer);
  jpeg_destroy_compress(&writer);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

}  // namespace tray_assets
