#pragma once
// The drop journal as the running program sees it: the change event both windows receive, and the
// pruning the snapshot store asks for after it has saved the trays.

#include <string_view>

#include "shell/app.h"

namespace drop_journal {

inline constexpr const char* kJournalChangedEvent = "drop-journal-changed";
inline constexpr const char* kJournalNoticesEvent = "drop-journal-notices";

// Sends "drop-journal-changed" with the journal's item ids, read afresh, to every window.
void emit_drop_journal_changed(const shell::AppHandle& app);

// Sends "drop-journal-notices" to every window: a settle kept a notice for the panel to show.
void emit_drop_journal_notices(const shell::AppHandle& app);

// Removes the entries that the saved trays text holds and announces the change; does nothing when
// the journal is not registered. Never fails visibly.
void prune_saved_drop_entries(const shell::AppHandle& app, std::string_view trays_text);

}  // namespace drop_journal
