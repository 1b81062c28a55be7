#pragma once

#include <string_view>

namespace drop_journal {

// Drops the journal entries a saved trays text now holds; does nothing until the journal exists.
void prune_saved_drop_entries(std::string_view trays_text);

}  // namespace drop_journal
