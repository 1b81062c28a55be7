#include "drop_journal/prune_hook.h"

namespace drop_journal {

void prune_saved_drop_entries(std::string_view /*trays_text*/) {}

}  // namespace drop_journal
