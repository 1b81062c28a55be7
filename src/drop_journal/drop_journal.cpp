#include "drop_journal/drop_journal.h"

#include <algorithm>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "file_system/clock.h"
#include "file_system/write_file_atomic.h"

namespace drop_journal {
namespace {

using file_system::IoError;
using file_system::IoErrorKind;
using file_system::IoResult;

constexpr std::string_view kPathUnavailable = "journal path unavailable";
constexpr std::string_view kJournalFull = "journal full";

// Moves the journal file aside as "drop-journal.unreadable-<ms>.json" in its own folder, never
// over an earlier one. Lock held.
IoResult<void> set_file_aside(DropJournal& journal) {
  const std::filesystem::path& file = *journal.journal_file;
  std::uint64_t ms = journal.now_ms();
  for (int tries = 0;; ++tries, ++ms) {
    auto aside = file.parent_path() / ("drop-journal.unreadable-" + std::to_string(ms) + ".json");
    auto moved = journal.file_system.rename_no_replace(file, aside);
    if (moved.ok() || moved.error().kind != IoErrorKind::AlreadyExists || tries == 63) return moved;
  }
}

// Applies `change` to a copy of the journal and keeps the copy only when its save succeeded. Only
// the saves wait for each other: the memory lock is not held while the file is written.
template <typename Change>
base::Result<void> apply_change(DropJournal& journal, Change change) {
  std::lock_guard writing(journal.write_lock);
  JournalFile next;
  {
    std::lock_guard guard(journal.lock);
    load_drop_journal(journal);
    next = journal.state.records;
  }
  next.format = 1;
  // A change may find, under the write lock, that there is nothing to do.
  if constexpr (std::is_same_v<decltype(change(next)), bool>) {
    if (!change(next)) return {};
  } else {
    change(next);
  }
  TRY(save_drop_journal(journal, next));
  std::lock_guard guard(journal.lock);
  journal.state.records = std::move(next);
  return {};
}

// Memory lock held on return, with the file loaded.
std::unique_lock<std::mutex> loaded(DropJournal& journal) {
  std::unique_lock guard(journal.lock);
  if (journal.state.loaded) return guard;
  guard.unlock();
  std::lock_guard writing(journal.write_lock);
  guard.lock();
  load_drop_journal(journal);
  return guard;
}

template <typename Look>
auto look(DropJournal& journal, Look look) {
  auto guard = loaded(journal);
  return look(std::as_const(journal.state.records));
}

bool has_ended(DropJournal& journal, std::string_view batch_id) {
  std::lock_guard guard(journal.lock);
  return journal.state.ended.count(std::string(batch_id)) != 0;
}

base::Result<void> remove_batch(DropJournal& journal, std::string_view batch_id) {
  auto is_it = [batch_id](const BatchRec& batch) { return batch.batch_id == batch_id; };
  bool open = look(journal, [&](const JournalFile& records) {
    return std::any_of(records.batches.begin(), records.batches.end(), is_it);
  });
  if (!open) return {};
  return apply_change(journal, [&](JournalFile& records) { std::erase_if(records.batches, is_it); });
}

}  // namespace

DropJournal::DropJournal(std::optional<std::filesystem::path> journal_file, file_system::FileSystem& file_system)
    : journal_file(std::move(journal_file)), file_system(file_system), now_ms(file_system::system_time_ms) {}

void load_drop_journal(DropJournal& journal) {
  JournalState& state = journal.state;
  if (state.loaded) return;
  state.loaded = true;
  if (!journal.journal_file) return;
  auto info = journal.file_system.metadata(*journal.journal_file);
  if (!info.ok() && info.error().kind == IoErrorKind::NotFound) return;
  if (info.ok() && info.value().size <= journal.max_file_bytes) {
    auto bytes = journal.file_system.read_file(*journal.journal_file);
    if (bytes.ok()) {
      auto records = parse_journal_file(bytes.value());
      if (records.ok()) {
        state.records = std::move(records).value();
        return;
      }
    } else if (bytes.error().kind == IoErrorKind::NotFound) {
      return;
    }
  }
  // Unparsable, too long, or unreadable (denied, a folder in its place): its entries may be the
  // only record of stored files, so it is moved aside before anything can be saved over it.
  state.unreadable = true;
  state.unreadable_file_in_place = !set_file_aside(journal).ok();
}

base::Result<void> save_drop_journal(DropJournal& journal, const JournalFile& records) {
  std::string text = journal_file_text(records);
  if (!journal.journal_file) return base::make_error(std::string(kPathUnavailable));
  // A file the next start would set aside unread is no record at all: the change is refused instead.
  if (text.size() > journal.max_file_bytes) return base::make_error(std::string(kJournalFull));
  if (journal.state.unreadable_file_in_place) {
    auto moved = set_file_aside(journal);
    // Gone meanwhile: nothing is left to keep.
    if (!moved.ok() && moved.error().kind != IoErrorKind::NotFound)
      return base::make_error(file_system::io_error_text("write", moved.error(), file_system::IoErrorForm::kind_name));
    journal.state.unreadable_file_in_place = false;
  }
  auto written = file_system::write_file_atomic(journal.file_system, *journal.journal_file, text);
  if (!written.ok())
    return base::make_error(file_system::io_error_text("write", written.error(), file_system::IoErrorForm::kind_name));
  return {};
}

base::Result<void> drop_journal_batch_begin(DropJournal& journal, BatchRec batch) {
  if (batch.run_id.empty()) batch.run_id = journal.run_id;
  const std::string id = batch.batch_id;
  TRY(apply_change(journal, [&journal, &batch](JournalFile& records) {
    if (has_ended(journal, batch.batch_id)) return false;
    std::erase_if(records.batches, [&](const BatchRec& open) { return open.batch_id == batch.batch_id; });
    records.batches.push_back(std::move(batch));
    return true;
  }));
  // An end that came while this begin was saved found no batch to remove: it goes now.
  if (has_ended(journal, id)) return remove_batch(journal, id);
  return {};
}

base::Result<void> drop_journal_entry_add(DropJournal& journal, EntryRec entry, std::string_view stored_name) {
  if (entry.run_id.empty()) entry.run_id = journal.run_id;
  return apply_change(journal, [&entry, stored_name](JournalFile& records) {
    auto batch = std::find_if(records.batches.begin(), records.batches.end(),
                              [&](const BatchRec& open) { return open.batch_id == entry.batch_id; });
    if (batch != records.batches.end()) {
      if (batch->done < UINT32_MAX) ++batch->done;
      // The entry now stands for its file.
      if (!stored_name.empty()) std::erase(batch->stored, stored_name);
    }
    std::erase_if(records.entries, [&](const EntryRec& kept) { return kept.item_id == entry.item_id; });
    records.entries.push_back(std::move(entry));
  });
}

base::Result<void> drop_journal_batch_stored(DropJournal& journal, std::string_view batch_id, std::string name) {
  auto lists = [&](const BatchRec& batch) {
    return std::find(batch.stored.begin(), batch.stored.end(), name) != batch.stored.end();
  };
  auto is_it = [batch_id](const BatchRec& batch) { return batch.batch_id == batch_id; };
  bool wanted = look(journal, [&](const JournalFile& records) {
    auto batch = std::find_if(records.batches.begin(), records.batches.end(), is_it);
    return batch != records.batches.end() && !lists(*batch);
  });
  if (!wanted) return {};
  return apply_change(journal, [&](JournalFile& records) {
    auto batch = std::find_if(records.batches.begin(), records.batches.end(), is_it);
    if (batch != records.batches.end() && !lists(*batch)) batch->stored.push_back(std::move(name));
  });
}

std::vector<std::string> batch_stored_names(DropJournal& journal, std::string_view batch_id) {
  return look(journal, [&journal, batch_id](const JournalFile& records) {
    for (const auto& batch : records.batches) {
      if (batch.batch_id != batch_id) continue;
      // This run's drop may be storing them right now.
      if (!journal.run_id.empty() && batch.run_id == journal.run_id) break;
      return batch.stored;
    }
    return std::vector<std::string>{};
  });
}

base::Result<void> drop_journal_batch_end(DropJournal& journal, std::string_view batch_id) {
  {
    std::lock_guard guard(journal.lock);
    JournalState& state = journal.state;
    if (state.ended.emplace(batch_id).second) {
      state.ended_order.emplace_back(batch_id);
      if (state.ended_order.size() > kMaxEndedBatchIds) {
        state.ended.erase(state.ended_order.front());
        state.ended_order.pop_front();
      }
    }
  }
  return remove_batch(journal, batch_id);
}

base::Result<std::uint64_t> drop_journal_cancel(DropJournal& journal, const std::vector<std::string>& item_ids,
                                                 const std::vector<std::string>& tray_ids) {
  // Sets, so a long list of ids against a long journal stays linear.
  const std::unordered_set<std::string_view> items(item_ids.begin(), item_ids.end());
  const std::unordered_set<std::string_view> trays(tray_ids.begin(), tray_ids.end());
  auto matches = [&](const EntryRec& entry) { return items.count(entry.item_id) != 0 || trays.count(entry.tray_id) != 0; };
  auto count = look(journal, [&](const JournalFile& records) {
    return static_cast<std::uint64_t>(std::count_if(records.entries.begin(), records.entries.end(), matches));
  });
  if (count == 0) return std::uint64_t{0};
  TRY(apply_change(journal, [&](JournalFile& records) { std::erase_if(records.entries, matches); }));
  return count;
}

base::Result<std::uint64_t> drop_journal_cancel_all(DropJournal& journal) {
  auto count = look(journal, [](const JournalFile& records) {
    return static_cast<std::uint64_t>(records.batches.size() + records.entries.size());
  });
  if (count == 0) return std::uint64_t{0};
  TRY(apply_change(journal, [](JournalFile& records) {
    records.batches.clear();
    records.entries.clear();
  }));
  return count;
}

shell::Json drop_journal_snapshot(DropJournal& journal) {
  auto guard = loaded(journal);
  bool unreadable = std::exchange(journal.state.unreadable, false);
  return journal_snapshot_json(journal.state.records, unreadable);
}

std::vector<std::string> journal_item_ids(DropJournal& journal) {
  return look(journal, [](const JournalFile& records) {
    std::vector<std::string> ids;
    ids.reserve(records.entries.size());
    for (const auto& entry : records.entries) ids.push_back(entry.item_id);
    return ids;
  });
}

bool prune_entries_in_saved_trays(DropJournal& journal, std::string_view trays_text) {
  auto saved = look(journal, [trays_text](const JournalFile& records) {
    // One pass over the text collects every `"id":"<text>"`; only an id holding a quote itself
    // (which that pass cannot delimit) is searched for on its own.
    constexpr std::string_view kIdKey = "\"id\":\"";
    std::unordered_set<std::string_view> in_text;
    for (std::size_t at = trays_text.find(kIdKey); at != std::string_view::npos; at = trays_text.find(kIdKey, at + 1)) {
      std::size_t start = at + kIdKey.size();
      std::size_t end = trays_text.find('"', start);
      if (end == std::string_view::npos) break;
      in_text.insert(trays_text.substr(start, end - start));
    }
    std::set<std::string> ids;
    for (const auto& entry : records.entries) {
      bool found = entry.item_id.find('"') == std::string::npos
                       ? in_text.count(entry.item_id) != 0
                       : trays_text.find(std::string(kIdKey) + entry.item_id + "\"") != std::string_view::npos;
      if (found) ids.insert(entry.item_id);
    }
    return ids;
  });
  if (saved.empty()) return false;
  return apply_change(journal, [&saved](JournalFile& records) {
           std::erase_if(records.entries, [&](const EntryRec& entry) { return saved.count(entry.item_id) != 0; });
         }).ok();
}

}  // namespace drop_journal
