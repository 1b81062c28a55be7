// Writes seed inputs for the fuzz targets into <folder>/reader and <folder>/manifest.

#include <filesystem>
#include <fstream>

#include "backup_archive/archive_test_support.h"

using namespace backup_archive;

// Writes the bytes of three sample archives as numbered seeds under reader and their manifest JSON
// under manifest; any argument count but one writes nothing and returns 2.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder / "reader");
  std::filesystem::create_directories(folder / "manifest");
  testing::SampleArchive samples[] = {
      testing::small_sample(),
      testing::write_sample("{}", {}),
      testing::write_sample("x", {testing::stored_file("y", "bin", testing::webp_bytes(20))}),
  };
  int index = 0;
  for (const auto& sample : samples) {
    // One index names both files, so the third sample becomes reader/seed-2 and manifest/seed-2.
    std::ofstream(folder / "reader" / ("seed-" + std::to_string(index))) << sample.bytes;
    std::ofstream(folder / "manifest" / ("seed-" + std::to_string(index))) << sample.manifest_json;
    ++index;
  }
  return 0;
}
