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

bool sender_gone(const Sender* from) { return from && from->page && from->page->ended(); }

// Applies `change` to a copy of the journal and keeps the copy only when its save succeeded. Only
// the saves wait for each other: the memory lock is not held while the file is written. A change
// from a page that has gone is refused under the write lock, so it comes either before a claim of
// that page's work (and is claimed with it) or not at all.
template <typename Change>
base::Result<void> apply_change(DropJournal& journal, Change change, const Sender* from = nullptr) {
  std::lock_guard writing(journal.write_lock);
  if (sender_gone(from)) return base::make_error(std::string(kPageGone));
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

// Memory lock held, for these helpers.
void know_page(JournalState& state, const Sender& from) {
  if (from.page && !from.page_id.empty()) state.pages[from.page_id] = from.page;
}

bool page_live(const JournalState& state, const std::string& page_id) {
  auto found = state.pages.find(page_id);
  if (found == state.pages.end()) return false;
  auto life = found->second.lock();
  return life && !life->ended();
}

// Live work: a record of this run whose page is still there (or unknown, as in a record added
// without one). Anything else is for a page load to settle.
bool is_live(const DropJournal& journal, const std::string& run_id, const std::string& page_id) {
  // Without a run of its own, the journal cannot tell this run's records: all are an earlier run's.
  if (journal.run_id.empty() || run_id != journal.run_id) return false;
  return page_id.empty() || page_live(journal.state, page_id);
}

// The page a record added by `from` belongs to.
void stamp(const DropJournal& journal, const Sender& from, const std::string& run_id, std::string& page_id) {
  // A put-back of an earlier run's record, or of one whose page has gone, stays dead work.
  if (!page_id.empty() && run_id != journal.run_id) return;
  if (!page_id.empty() && journal.state.pages.count(page_id) != 0 && !page_live(journal.state, page_id)) return;
  page_id = from.page_id;
}

// While an import changes data no drop begins, its own page's included; only that page's put-back
// of what the journal held (a record that names its run or page, as a new drop's never does) does.
bool import_holds_off(DropJournal& journal, const Sender& from, bool put_back) {
  std::lock_guard guard(journal.hold_lock);
  const auto& hold = journal.state.import_hold;
  if (!hold) return false;
  auto life = hold->life.lock();
  if (!life || life->ended()) return false;
  return !put_back || hold->page_id != from.page_id;
}

bool has_ended(DropJournal& journal, std::string_view batch_id) {
  std::lock_guard guard(journal.lock);
  return journal.state.ended.count(std::string(batch_id)) != 0;
}

// A notice id no record holds: this run's id and a count. Write lock held.
std::string new_notice_id(DropJournal& journal, const JournalFile& records) {
  for (;;) {
    std::string id = "n" + journal.run_id + "-" + std::to_string(++journal.notices_made);
    if (std::none_of(records.notices.begin(), records.notices.end(),
                     [&](const NoticeRec& notice) { return notice.notice_id == id; }))
      return id;
  }
}

void add_notice(DropJournal& journal, JournalFile& records, std::string_view kind, std::uint32_t count) {
  records.notices.push_back(NoticeRec{new_notice_id(journal, records), std::string(kind), count});
}

// Ends the batch; a settle's end keeps the notice of its files never added in the same change.
base::Result<void> remove_batch(DropJournal& journal, std::string_view batch_id, const Sender* from = nullptr,
                                bool settle = false) {
  auto is_it = [batch_id](const BatchRec& batch) { return batch.batch_id == batch_id; };
  bool open = look(journal, [&](const JournalFile& records) {
    return std::any_of(records.batches.begin(), records.batches.end(), is_it);
  });
  if (!open) return {};
  return apply_change(
      journal,
      [&](JournalFile& records) {
        auto batch = std::find_if(records.batches.begin(), records.batches.end(), is_it);
        if (batch == records.batches.end()) return false;
        if (settle && batch->planned > batch->done) add_notice(journal, records, kNoticeInterrupted, batch->planned - batch->done);
        std::erase_if(records.batches, is_it);
        return true;
      },
      from);
}

}  // namespace

Sender sender_of(std::string_view window_label, std::shared_ptr<const shell::PageLife> page) {
  if (!page) return {};
  return Sender{std::string(window_label) + ":" + std::to_string(page->serial()), std::move(page)};
}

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
        // Notices that could not be read lose only themselves: one the panel can tell says so.
        if (std::exchange(state.records.notices_lost, false)) add_notice(journal, state.records, kNoticeUnreadable, 1);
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

base::Result<void> drop_journal_batch_begin(DropJournal& journal, BatchRec batch, const Sender& from) {
  const bool put_back = !batch.run_id.empty() || !batch.page_id.empty();
  if (batch.run_id.empty()) batch.run_id = journal.run_id;
  const std::string id = batch.batch_id;
  bool held_off = false;
  TRY(apply_change(
      journal,
      [&journal, &batch, &from, &held_off, put_back](JournalFile& records) {
        {
          std::lock_guard guard(journal.lock);
          if (import_holds_off(journal, from, put_back)) {
            held_off = true;
            return false;
          }
          know_page(journal.state, from);
          stamp(journal, from, batch.run_id, batch.page_id);
        }
        if (has_ended(journal, batch.batch_id)) return false;
        std::erase_if(records.batches, [&](const BatchRec& open) { return open.batch_id == batch.batch_id; });
        records.batches.push_back(std::move(batch));
        return true;
      },
      &from));
  if (held_off) return base::make_error(std::string(kImportRunning));
  // An end that came while this begin was saved found no batch to remove: it goes now.
  if (has_ended(journal, id)) return remove_batch(journal, id);
  return {};
}

base::Result<void> drop_journal_entry_add(DropJournal& journal, EntryRec entry, std::string_view stored_name,
                                          const Sender& from) {
  if (entry.run_id.empty()) entry.run_id = journal.run_id;
  return apply_change(journal, [&journal, &entry, stored_name, &from](JournalFile& records) {
    {
      std::lock_guard guard(journal.lock);
      know_page(journal.state, from);
      stamp(journal, from, entry.run_id, entry.page_id);
    }
    auto batch = std::find_if(records.batches.begin(), records.batches.end(),
                              [&](const BatchRec& open) { return open.batch_id == entry.batch_id; });
    if (batch != records.batches.end()) {
      if (batch->done < UINT32_MAX) ++batch->done;
      // The entry now stands for its file.
      if (!stored_name.empty()) std::erase(batch->stored, stored_name);
    }
    std::erase_if(records.entries, [&](const EntryRec& kept) { return kept.item_id == entry.item_id; });
    records.entries.push_back(std::move(entry));
  }, &from);
}

StoreHold::StoreHold(DropJournal& journal, std::string batch_id) : journal_(&journal), batch_id_(std::move(batch_id)) {
  std::lock_guard guard(journal.lock);
  ++journal.state.storing[batch_id_];
}

StoreHold::StoreHold(StoreHold&& other) noexcept
    : journal_(std::exchange(other.journal_, nullptr)), batch_id_(std::move(other.batch_id_)) {}

StoreHold& StoreHold::operator=(StoreHold&& other) noexcept {
  if (this != &other) {
    release();
    journal_ = std::exchange(other.journal_, nullptr);
    batch_id_ = std::move(other.batch_id_);
  }
  return *this;
}

StoreHold::~StoreHold() { release(); }

void StoreHold::release() {
  if (!journal_) return;
  DropJournal& journal = *std::exchange(journal_, nullptr);
  std::lock_guard guard(journal.lock);
  auto found = journal.state.storing.find(batch_id_);
  if (found == journal.state.storing.end() || --found->second != 0) return;
  journal.state.storing.erase(found);
  journal.stores_named.notify_all();
}

base::Result<StoreHold> drop_journal_batch_stored(DropJournal& journal, std::string_view batch_id, std::string name,
                                                  const Sender& from) {
  // Taken before the listing, so a removal that finds the name listed waits for its naming.
  StoreHold hold(journal, std::string(batch_id));
  bool open = false;
  // One change: a batch claimed and ended after a separate look would take a name nothing lists.
  // A page that has gone is refused even when its batch is gone.
  TRY(apply_change(
      journal,
      [&](JournalFile& records) {
        auto batch = std::find_if(records.batches.begin(), records.batches.end(),
                                  [batch_id](const BatchRec& each) { return each.batch_id == batch_id; });
        open = batch != records.batches.end();
        if (!open || std::find(batch->stored.begin(), batch->stored.end(), name) != batch->stored.end()) return false;
        batch->stored.push_back(std::move(name));
        return true;
      },
      &from));
  if (!open) return StoreHold{};
  return hold;
}

namespace {

// Waits until no store holds the batch `batch_id`: until then a listed file may not have its name.
void wait_for_stores(DropJournal& journal, std::string_view batch_id) {
  auto guard = loaded(journal);
  journal.stores_named.wait(guard, [&] { return journal.state.storing.count(std::string(batch_id)) == 0; });
}

// batch_stored_names's look; `journal.lock` held, the file loaded.
std::vector<std::string> stored_names_locked(const DropJournal& journal, std::string_view batch_id, const Sender& from) {
  const JournalFile& records = journal.state.records;
  std::vector<std::string> names;
  auto batch = std::find_if(records.batches.begin(), records.batches.end(),
                            [batch_id](const BatchRec& open) { return open.batch_id == batch_id; });
  if (batch == records.batches.end()) return names;
  // A live page's drop may be storing them right now; the sender's own (or claimed) batch is its own.
  bool own = !from.page_id.empty() && batch->page_id == from.page_id && batch->run_id == journal.run_id;
  if (!own && is_live(journal, batch->run_id, batch->page_id)) return names;
  // Stored files are named by their content: the same file may belong to another drop or item.
  std::unordered_set<std::string_view> held;
  for (const auto& other : records.batches)
    if (&other != &*batch) held.insert(other.stored.begin(), other.stored.end());
  constexpr std::string_view kRef = "omasset:";
  for (const auto& entry : records.entries) {
    if (!entry.item.is_object()) continue;
    auto content = entry.item.find("content");
    if (content == entry.item.end() || !content->is_string()) continue;
    const auto& text = content->get_ref<const std::string&>();
    if (text.starts_with(kRef)) held.insert(std::string_view(text).substr(kRef.size()));
  }
  for (const auto& name : batch->stored)
    if (held.count(name) == 0) names.push_back(name);
  return names;
}

}  // namespace

std::vector<std::string> batch_stored_names(DropJournal& journal, std::string_view batch_id, const Sender& from) {
  wait_for_stores(journal, batch_id);
  std::lock_guard guard(journal.lock);
  return stored_names_locked(journal, batch_id, from);
}

base::Result<void> remove_batch_stored(DropJournal& journal, std::string_view batch_id,
                                       const std::vector<std::string>& names, const Sender& from,
                                       const std::function<base::Result<void>(const std::string&)>& remove) {
  wait_for_stores(journal, batch_id);
  // Listings take the write lock too (apply_change): none comes between the look and the removals.
  std::lock_guard writing(journal.write_lock);
  if (sender_gone(&from)) return base::make_error(std::string(kPageGone));
  std::vector<std::string> listed;
  {
    std::lock_guard guard(journal.lock);
    listed = stored_names_locked(journal, batch_id, from);
  }
  for (const auto& name : names)
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) TRY(remove(name));
  return {};
}

base::Result<void> drop_journal_batch_end(DropJournal& journal, std::string_view batch_id, const Sender& from,
                                          bool settle) {
  if (sender_gone(&from)) return base::make_error(std::string(kPageGone));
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
  return remove_batch(journal, batch_id, &from, settle);
}

base::Result<std::uint64_t> drop_journal_cancel(DropJournal& journal, const std::vector<std::string>& item_ids,
                                                 const std::vector<std::string>& tray_ids, const Sender& from) {
  // Sets, so a long list of ids against a long journal stays linear.
  const std::unordered_set<std::string_view> items(item_ids.begin(), item_ids.end());
  const std::unordered_set<std::string_view> trays(tray_ids.begin(), tray_ids.end());
  auto matches = [&](const EntryRec& entry) { return items.count(entry.item_id) != 0 || trays.count(entry.tray_id) != 0; };
  auto count = look(journal, [&](const JournalFile& records) {
    return static_cast<std::uint64_t>(std::count_if(records.entries.begin(), records.entries.end(), matches));
  });
  if (count == 0) return std::uint64_t{0};
  TRY(apply_change(journal, [&](JournalFile& records) { std::erase_if(records.entries, matches); }, &from));
  return count;
}

base::Result<std::uint64_t> drop_journal_cancel_all(DropJournal& journal, const Sender& from) {
  // Looked at and taken under the write lock, so no batch can begin between the look and the hold.
  std::uint64_t count = 0;
  bool running = false;
  auto emptied = apply_change(
      journal,
      [&](JournalFile& records) {
        std::lock_guard guard(journal.lock);
        // A batch of no known page cannot be told apart from one whose page has gone; it does not hold
        // an import back.
        running = std::any_of(records.batches.begin(), records.batches.end(), [&](const BatchRec& batch) {
          return !batch.page_id.empty() && is_live(journal, batch.run_id, batch.page_id);
        });
        if (running) return false;
        // A sender of no known page takes no hold: nothing could tell its put-back from another's drop.
        if (from.page) {
          std::lock_guard holding(journal.hold_lock);
          journal.state.import_hold = JournalState::ImportHold{from.page_id, from.page};
        }
        count = records.batches.size() + records.entries.size();
        if (count == 0) return false;
        records.batches.clear();
        records.entries.clear();
        return true;
      },
      &from);
  if (!emptied.ok()) {
    // The import stops here: nothing to hold off for.
    std::lock_guard guard(journal.hold_lock);
    journal.state.import_hold.reset();
    return std::move(emptied).take_error();
  }
  if (running) return base::make_error(std::string(kDropsRunning));
  return count;
}

void drop_journal_release(DropJournal& journal, const Sender& from) {
  std::lock_guard guard(journal.hold_lock);
  if (journal.state.import_hold && journal.state.import_hold->page_id == from.page_id) journal.state.import_hold.reset();
}

bool drop_journal_import_holds(DropJournal& journal) {
  // As a begin of another page's new batch would be refused now.
  return import_holds_off(journal, Sender{}, false);
}

shell::Json drop_journal_snapshot(DropJournal& journal) {
  auto guard = loaded(journal);
  return journal_snapshot_json(journal.state.records, journal.state.unreadable);
}

base::Result<shell::Json> drop_journal_claim(DropJournal& journal, const Sender& from) {
  JournalFile claimed;
  bool unreadable = false;
  auto changed = apply_change(
      journal,
      [&](JournalFile& records) {
        std::lock_guard guard(journal.lock);
        know_page(journal.state, from);
        // Taken here, so no other claim reports it too; given back when the save fails.
        unreadable = std::exchange(journal.state.unreadable, false);
        if (unreadable) add_notice(journal, records, kNoticeUnreadable, 1);
        for (auto& batch : records.batches) {
          if (is_live(journal, batch.run_id, batch.page_id)) continue;
          batch.run_id = journal.run_id;
          batch.page_id = from.page_id;
          claimed.batches.push_back(batch);
        }
        for (auto& entry : records.entries) {
          if (is_live(journal, entry.run_id, entry.page_id)) continue;
          entry.run_id = journal.run_id;
          entry.page_id = from.page_id;
          claimed.entries.push_back(entry);
        }
        return unreadable || !claimed.batches.empty() || !claimed.entries.empty();
      },
      &from);
  if (!changed.ok()) {
    std::lock_guard guard(journal.lock);
    if (unreadable) journal.state.unreadable = true;
    return std::move(changed).take_error();
  }
  return journal_snapshot_json(claimed, unreadable);
}

base::Result<void> drop_journal_notice_add(DropJournal& journal, std::string_view kind, std::uint32_t count,
                                           const Sender& from) {
  if (kind != kNoticeInterrupted && kind != kNoticeFailed && kind != kNoticeUnreadable)
    return base::make_error("unknown notice kind");
  if (count == 0) return {};
  return apply_change(journal, [&](JournalFile& records) { add_notice(journal, records, kind, count); }, &from);
}

std::vector<NoticeRec> drop_journal_notices(DropJournal& journal) {
  return look(journal, [](const JournalFile& records) { return records.notices; });
}

base::Result<std::uint64_t> drop_journal_told(DropJournal& journal, const std::vector<std::string>& notice_ids,
                                              const Sender& from) {
  const std::unordered_set<std::string_view> told(notice_ids.begin(), notice_ids.end());
  auto is_told = [&](const NoticeRec& notice) { return told.count(notice.notice_id) != 0; };
  std::uint64_t removed = 0;
  TRY(apply_change(
      journal,
      [&](JournalFile& records) {
        removed = static_cast<std::uint64_t>(std::erase_if(records.notices, is_told));
        return removed != 0;
      },
      &from));
  return removed;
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
