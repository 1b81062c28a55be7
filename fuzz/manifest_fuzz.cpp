// Reads arbitrary bytes as a manifest; a manifest that is accepted must write back to a text
// that reads as the same manifest.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backup_archive/entry_plan.h"
#include "backup_archive/manifest.h"

using namespace backup_archive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto read = manifest_from_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.ok()) return 0;
  auto again = manifest_from_text(manifest_text(read.value()));
  if (!again.ok() || !(again.value() == read.value())) std::abort();
  for (const PlannedEntry& entry : build_entry_plan(read.value(), size))
    if (!is_valid_entry_name(entry.entry_name)) std::abort();
  return 0;
}
