#pragma once
// The drop journal: the native record of files stored for a drop whose tray items are not saved
// yet. Memory is the journal once it is loaded (the first operation of the process loads it); the
// file "drop-journal.json" only follows it, and a change replaces memory only after its save
// succeeded. Every operation is a plain blocking function over the module state.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "file_system/file_system.h"
#include "drop_journal/journal_records.h"
#include "shell/context.h"
#include "shell/json.h"
#include "shell/page_life.h"
#include "base/result.h"

namespace drop_journal {

// A journal file longer than this is not read: it is set aside like one that cannot be parsed. No
// change is saved that would make the file longer ("journal full").
inline constexpr std::uint64_t kMaxJournalFileBytes = 32ull << 20;
// How many ended batch ids a run remembers (the oldest are forgotten first).
inline constexpr std::size_t kMaxEndedBatchIds = 4096;

// The page a command came from, as the shell knows it (never as the page says).
struct Sender {
  std::string page_id;  // "<window label>:<page serial>"; empty when the page is not known
  std::shared_ptr<const shell::PageLife> page;
};
Sender sender_of(std::string_view window_label, std::shared_ptr<const shell::PageLife> page);
// The longest page id `sender_of` makes: the longest label a page can give a window, ":" and the
// serial's longest decimal form.
inline constexpr std::size_t kMaxPageIdBytes =
    shell::kMaxWindowLabelBytes + 1 + std::numeric_limits<decltype(std::declval<shell::PageLife>().serial())>::digits10 + 1;

// The data behind the lock.
struct JournalState {
  JournalFile records;
  bool loaded = false;
  // The last load found a file it could not read or parse; cleared by the snapshot that reports it.
  bool unreadable = false;
  // A file that could not be read is still where the journal is saved, because moving it aside
  // failed: it holds entries nobody has seen, so no save may replace it until it is moved.
  bool unreadable_file_in_place = false;
  // The batches this run ended, open or not at the time (a backup import may have emptied the
  // journal meanwhile): a begin of one of them again is a put-back that came too late. Never
  // written to the file: a later run ends what an earlier one left itself.
  std::deque<std::string> ended_order;
  std::unordered_set<std::string> ended;
  // The pages of this run that stamped or claimed records: a record of this run is live work while
  // its page is, and dead work, for the next page load to settle, once it has gone.
  std::unordered_map<std::string, std::weak_ptr<const shell::PageLife>> pages;
  // An import emptied the journal and is changing data: no other page may begin a batch until it
  // lets go or its page has gone. Guarded by `hold_lock`, not `lock`.
  struct ImportHold {
    std::string page_id;
    std::weak_ptr<const shell::PageLife> life;
  };
  std::optional<ImportHold> import_hold;
  // Per batch, the stores that listed a file in it and have not given that file its name yet.
  std::unordered_map<std::string, std::size_t> storing;
};

// The module state, registered once at set-up and kept for the whole run.
struct DropJournal {
  // `journal_file` is absent when the local data folder could not be resolved: loads then do
  // nothing and every change fails with "journal path unavailable".
  explicit DropJournal(std::optional<std::filesystem::path> journal_file,
                       file_system::FileSystem& file_system = file_system::real_file_system());

  const std::optional<std::filesystem::path> journal_file;
  file_system::FileSystem& file_system;
  // Milliseconds since the Unix epoch, for the name an unparsable file is set aside under.
  std::function<std::uint64_t()> now_ms;
  // The longest file loads read and saves write; tests lower it.
  std::uint64_t max_file_bytes = kMaxJournalFileBytes;
  // This program run's id, given to every batch and entry added without one, so that start-up
  // work can tell what an earlier run left from the live drops of this one.
  std::string run_id;

  // Saves are ordered by `write_lock`, held across the file work (and the first load); memory is
  // guarded by `lock`, held only to copy or replace it, so reading the journal never waits for a
  // save's sync. `hold_lock` guards only the import's hold, so the main thread can ask about it at
  // every drop without waiting for a load of the file. Order: `write_lock`, `lock`, `hold_lock`.
  std::mutex write_lock;
  std::mutex lock;
  std::mutex hold_lock;
  JournalState state;  // guarded by `lock`; `unreadable_file_in_place` by `write_lock`, `import_hold` by `hold_lock`
  // How many notices this run has made, for their ids; guarded by `write_lock`.
  std::uint64_t notices_made = 0;
  // Told when a batch's last store in `state.storing` lets go.
  std::condition_variable stores_named;
};

// A store's hold on its batch from listing a file to the file taking its name (or the store
// failing): until it lets go, nothing looks at the batch's files for removal, since a file removed
// before it has its name would take it afterwards held by nothing. Empty when no batch was open.
class StoreHold {
 public:
  StoreHold() = default;
  StoreHold(DropJournal& journal, std::string batch_id);
  StoreHold(StoreHold&& other) noexcept;
  StoreHold& operator=(StoreHold&& other) noexcept;
  StoreHold(const StoreHold&) = delete;
  StoreHold& operator=(const StoreHold&) = delete;
  ~StoreHold();

 private:
  void release();
  DropJournal* journal_ = nullptr;
  std::string batch_id_;
};

// Loads the file once per process; `journal.write_lock` and `journal.lock` must be held.
void load_drop_journal(DropJournal& journal);
// Writes `records` as the journal file; memory is not touched. `journal.write_lock` must be held.
base::Result<void> save_drop_journal(DropJournal& journal, const JournalFile& records);

// Errors of changes refused for their sender.
inline constexpr std::string_view kPageGone = "page gone";
inline constexpr std::string_view kImportRunning = "import running";
inline constexpr std::string_view kDropsRunning = "drops running";

// The changes. Each answers the save's error text on failure ("journal path unavailable",
// "journal full", "write:<kind name>"), leaving memory and the file as they were. A batch or an
// entry without a run id gets this run's, and the sender's page (a put-back keeps the page of a
// record whose page has gone, or of an earlier run's record). A sender whose page has gone is
// refused (kPageGone): its work is the next page load's to settle.
// A begin of a batch this run has ended already changes nothing; one while an import changes data
// is refused (kImportRunning), unless it is the importing page's put-back of a held batch.
base::Result<void> drop_journal_batch_begin(DropJournal& journal, BatchRec batch, const Sender& from = {});
// `stored_name`, when given, is the stored file the entry's item holds: it leaves the batch's list
// of files stored ahead of their entries.
base::Result<void> drop_journal_entry_add(DropJournal& journal, EntryRec entry, std::string_view stored_name = {},
                                          const Sender& from = {});
// Remembers the id as ended for the rest of the run, whether the batch is open or not. A page that
// has gone ends nothing: its batch is the next page load's to settle. `settle`: the batch is dead
// work a page load settles; the change that ends it keeps a notice of its files never added
// ("interrupted", planned minus done, when above 0), so the count cannot be lost between the end
// and the telling.
base::Result<void> drop_journal_batch_end(DropJournal& journal, std::string_view batch_id, const Sender& from = {},
                                          bool settle = false);
// Answers how many entries were removed. A page that has gone cancels nothing: its entries may
// already be the next page load's to settle.
base::Result<std::uint64_t> drop_journal_cancel(DropJournal& journal, const std::vector<std::string>& item_ids,
                                                 const std::vector<std::string>& tray_ids, const Sender& from = {});
// Answers how many batches and entries were removed. An import's first step: refused
// (kDropsRunning) while a batch of a live page is open, since its drop would go on into data the
// import replaces; otherwise it holds off new batches until drop_journal_release or until the
// sender's page has gone.
base::Result<std::uint64_t> drop_journal_cancel_all(DropJournal& journal, const Sender& from = {});
// Lets go of the hold the sender's import took; nothing when it holds none.
void drop_journal_release(DropJournal& journal, const Sender& from = {});
// Whether an import holds off new drops now (its page still there). Never waits for file work: a
// page is told at each drop, so a zone refuses at once what the import would refuse later.
bool drop_journal_import_holds(DropJournal& journal);
// Records that the store took in the file `name` for the open batch `batch_id` before the file's
// entry exists, so that a start after an interrupted drop can remove it when no tray holds it.
// Saves nothing when the batch is not open or lists the name already. The look and the listing are
// one change; the answer is the store's hold on the batch, to keep until the file has its name.
base::Result<StoreHold> drop_journal_batch_stored(DropJournal& journal, std::string_view batch_id, std::string name,
                                             const Sender& from = {});
// The files the batch `batch_id` lists as stored ahead of their entries that the sender may remove:
// none when it is not open or is live work of another page (its drop may still be storing them),
// and never one that another open batch lists or an entry's item holds. Waits until no store holds
// the batch (never on the main thread).
std::vector<std::string> batch_stored_names(DropJournal& journal, std::string_view batch_id, const Sender& from = {});
// Removes with `remove` those of `names` that batch_stored_names answers, looked at and removed in
// one step under the journal's write lock: a store of the same content for another drop lists it
// either before the look (and it stays) or after the removal (and finds it gone, so stores it anew).
// Stops at the first failed removal.
base::Result<void> remove_batch_stored(DropJournal& journal, std::string_view batch_id,
                                       const std::vector<std::string>& names, const Sender& from,
                                       const std::function<base::Result<void>(const std::string&)>& remove);

// {"entries", "batches", "unreadable"}: "unreadable" while a journal file set aside has no notice yet.
shell::Json drop_journal_snapshot(DropJournal& journal);
// The records a page load settles, in the snapshot's form: an earlier run's, and this run's whose
// page has gone. They become the sender's in one change, so two pages loading at once never both
// get one, and a claimer that goes before settling them leaves them dead work again. A journal
// file set aside becomes, in the same change, an "unreadable" notice, and is reported to this
// claim alone.
base::Result<shell::Json> drop_journal_claim(DropJournal& journal, const Sender& from = {});

// Keeps a notice of `kind` ("failed" from a settle's put-back) for the main panel to show; nothing
// when `count` is 0. A page that has gone is refused.
base::Result<void> drop_journal_notice_add(DropJournal& journal, std::string_view kind, std::uint32_t count,
                                           const Sender& from = {});
// The notices not shown yet, oldest first.
std::vector<NoticeRec> drop_journal_notices(DropJournal& journal);
// Removes the notices a page has shown; answers how many went. A page that has gone showed nothing.
base::Result<std::uint64_t> drop_journal_told(DropJournal& journal, const std::vector<std::string>& notice_ids,
                                              const Sender& from = {});

// The "itemId" of every entry, in journal order: the payload of "drop-journal-changed".
std::vector<std::string> journal_item_ids(DropJournal& journal);

// Removes the entries whose item a saved trays text holds (the text contains `"id":"<item id>"`).
// True when entries were removed and saved; a failed save keeps them for the next trays save.
bool prune_entries_in_saved_trays(DropJournal& journal, std::string_view trays_text);

}  // namespace drop_journal
