// pack_web <export folder> <output source>: packages the exported front end into the program.

#include <cstdio>
#include <fstream>
#include <string>

#include "pack_web/package.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pack_web <export folder> <output source>\n");
    return 2;
  }
  auto files = pack_web::read_export(argv[1]);
  if (!files.ok()) {
    std::fprintf(stderr, "pack_web: %s\n", files.error().c_str());
    return 1;
  }
  auto package = pack_web::build_package(files.value());
  if (!package.ok()) {
    std::fprintf(stderr, "pack_web: %s\n", package.error().c_str());
    return 1;
  }
  std::string source = pack_web::table_source(package.value());

  // Always rewritten: the build runs this only when the export changed, and an untouched output
  // would leave the step out of date for ever after.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "pack_web: cannot write %s\n", argv[2]);
    return 1;
  }

  pack_web::PackageView view(package.value());
  const config::AssetTable& table = view.table();
  std::size_t raw = table.file_bytes();
  std::size_t stored = table.stored_bytes();
  std::printf("pack_web: %zu files in %zu stored streams, %zu bytes stored for %zu bytes (%.1f%%), "
              "%zu script digests, %zu page documents\n",
              table.assets.size(), package.value().blobs.size(), stored, raw,
              raw == 0 ? 0.0 : 100.0 * static_cast<double>(stored) / static_cast<double>(raw),
              table.script_digests.size(), table.documents.size());
  return 0;
}
