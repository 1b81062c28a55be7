// Feeds arbitrary bytes to the archive reader as a whole archive, once in one chunk and once cut
// in three at places the input picks, and requires both readings to agree.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backup_archive/archive_reader.h"

using namespace backup_archive;

namespace {

std::string read(std::string_view bytes, std::size_t first_cut, std::size_t second_cut) {
  ArchiveReader reader(bytes.size());
  NullSink sink;
  std::size_t cuts[] = {0, first_cut, second_cut, bytes.size()};
  for (int i = 0; i < 3; ++i)
    if (auto refused = reader.feed(bytes.substr(cuts[i], cuts[i + 1] - cuts[i]), sink); !refused.ok())
      return render_archive_error(refused.error());
  auto finished = reader.finish();
  if (!finished.ok()) return render_archive_error(finished.error());
  return "ok " + std::to_string(finished.value().entries.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string whole = read(bytes, 0, 0);
  std::size_t first = size == 0 ? 0 : (data[0] * 131u + (size > 1 ? data[size - 1] : 0)) % (size + 1);
  std::size_t second = first + (size - first) / 2;
  if (read(bytes, first, second) != whole) std::abort();
  return 0;
}
