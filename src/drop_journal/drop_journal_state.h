#pragma once
// The state of the drop journal, as set-up registers it.

#include <filesystem>
#include <optional>

namespace drop_journal {

struct DropJournal {
  // "drop-journal.json" inside the "tray-assets" folder; absent when the local data folder could
  // not be resolved. Nothing is read until the journal is first used.
  std::optional<std::filesystem::path> journal_file;
};

}  // namespace drop_journal
