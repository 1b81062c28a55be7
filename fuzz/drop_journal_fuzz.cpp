// Reads arbitrary bytes as a drop journal file. A file that is accepted must write back to a text
// that reads as the same records and writes the same text again; a text the writer makes is never
// refused by the reader.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "drop_journal/journal_records.h"

using namespace drop_journal;

namespace {

// What a file holds; `notices_lost` is not written, so a file read back never has it.
bool same(const JournalFile& a, const JournalFile& b) {
  return a.format == b.format && a.batches == b.batches && a.entries == b.entries && a.notices == b.notices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto read = parse_journal_file(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.ok()) return 0;
  const std::string text = journal_file_text(read.value());
  auto again = parse_journal_file(text);
  if (!again.ok() || !same(again.value(), read.value())) std::abort();
  if (journal_file_text(again.value()) != text) std::abort();
  // The snapshot answer is built from the same records without failing.
  (void)journal_snapshot_json(read.value(), false).dump();
  return 0;
}
