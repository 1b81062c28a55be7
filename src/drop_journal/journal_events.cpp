/*
 * Turns drop journal state into window events: change announcements carry item ids read at send
 * time, notice announcements carry null, and pruning saved trays announces a change only when
 * entries were actually removed.
 */
#include "drop_journal/journal_events.h"

#include "drop_journal/drop_journal.h"

namespace drop_journal {

void emit_drop_journal_changed(const shell::AppHandle& app) {
  auto journal = app.state<DropJournal>();
  // Without a registered journal there are no ids to send, so no event goes out.
  if (!journal) return;
  app.emit(kJournalChangedEvent, shell::Json(journal_item_ids(*journal)));
}

void emit_drop_journal_notices(const shell::AppHandle& app) { app.emit(kJournalNoticesEvent, shell::Json(nullptr)); }

void prune_saved_drop_entries(const shell::AppHandle& app, std::string_view trays_text) {
  auto journal = app.state<DropJournal>();
  if (!journal) return;
  if (prune_entries_in_saved_trays(*journal, trays_text)) emit_drop_journal_changed(app);
}

}  // namespace drop_journal
