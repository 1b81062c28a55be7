/*
 * Writes an archive's planned entries in two phases. A sequential pass adds the manifest and
 * payload as byte entries and reserves a placed slot for every file-backed entry, which needs that
 * entry's size and CRC-32 up front from `sources.crcs`. Worker threads then stream each slot's
 * source file into it, adding every copied block to the shared `done` counter. The result is the
 * earliest failure in plan order, whether it came from placement or from filling.
 */
#include "backup_archive/entry_writing.h"

#include <vector>

#include "backup_archive/local_copies.h"
#include "backup_archive/worker_threads.h"

namespace backup_archive {
namespace {

// Each worker allocates one buffer of this size and reuses it for every entry it fills.
constexpr std::size_t kFillBlockBytes = 1'048'576;

ArchiveResult<void> fill_entry(PlacedEntry& placed, const PlannedEntry& entry, const EntrySources& sources, std::string& block,
                         std::atomic<std::uint64_t>& done) {
  // Any open or read error, whatever its cause, becomes Changed "open" or "read".
  auto source = sources.file_system.open_read(backup_asset_path(sources.assets_dir, entry.source_name));
  if (!source.ok()) return ArchiveError::changed("open");
  for (;;) {
    auto got = source.value()->read(block.data(), block.size());
    if (!got.ok()) return ArchiveError::changed("read");
    // A zero-length read ends the copy, and `finish` then decides the entry's outcome.
    if (got.value() == 0) break;
    TRY(placed.write(std::string_view(block).substr(0, got.value())));
    done += got.value();
  }
  return placed.finish();
}

}  // namespace

std::optional<EntryWriteFailure> write_planned_entries(ArchiveWriter& writer, const EntryPlan& plan,
                                                       const EntrySources& sources, std::atomic<std::uint64_t>& done,
                                                       unsigned threads) {
  struct Fill {
    const PlannedEntry* entry;
    PlacedEntry placed;
    ArchiveResult<void> outcome;
  };
  std::vector<Fill> fills;
  std::optional<EntryWriteFailure> failed;
  for (const PlannedEntry& entry : plan) {
    ArchiveResult<void> refused;
    if (entry.kind == EntryKind::manifest) {
      refused = writer.add_bytes_entry(entry.entry_name, sources.manifest_json, std::nullopt);
    } else if (entry.kind == EntryKind::data) {
      refused = writer.add_bytes_entry(entry.entry_name, sources.payload, entry.sha256);
    } else if (auto crc = sources.crcs.find(entry.entry_name); crc == sources.crcs.end()) {
      refused = ArchiveError::invalid("export-crc");
    } else {
      auto placed = writer.place_entry(entry.entry_name, entry.size, crc->second, entry.sha256);
      // `Fill` keeps a pointer into `plan`, which stays alive for the whole call.
      if (placed.ok()) fills.push_back({&entry, std::move(placed).value(), {}});
      else refused = placed.error();
    }
    if (!refused.ok()) {
      // Entries placed before this one are still filled: one of them may fail first in plan order.
      failed = EntryWriteFailure{refused.error(), entry.source_name};
      break;
    }
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  // Never starts more workers than there are fills.
  run_on_workers(std::min<std::size_t>(threads, std::max<std::size_t>(1, fills.size())), [&] {
    std::string block(kFillBlockBytes, '\0');
    // Entries are taken in plan order, so every entry before a failing one is filled to its end
    // and the first failure in plan order is known.
    for (std::size_t i = next++; i < fills.size() && !stop; i = next++) {
      fills[i].outcome = fill_entry(fills[i].placed, *fills[i].entry, sources, block, done);
      // Setting `stop` stops only the taking of new indices. Entries already in progress run to
      // their end, and untaken entries keep their default, successful outcome.
      if (!fills[i].outcome.ok()) stop = true;
    }
  });
  // Every fill precedes any refused entry in plan order, so a fill failure takes precedence over
  // the placement refusal held in `failed`.
  for (Fill& fill : fills)
    if (!fill.outcome.ok()) return EntryWriteFailure{fill.outcome.error(), fill.entry->source_name};
  // Empty when every entry was placed and filled.
  return failed;
}

}  // namespace backup_archive
