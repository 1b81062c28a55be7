/*
 * Remembers, for each document id, the page that was current when that id first came, in a bounded
 * oldest-first list.
 */
#include "shell/page_documents.h"

namespace shell {

std::shared_ptr<const PageLife> PageDocuments::page_of(std::string_view id,
                                                       const std::shared_ptr<const PageLife>& current) {
  if (id.empty() || id.size() > kMaxIdBytes) return current;
  for (const auto& [known, page] : known_)
    if (known == id) return page;
  known_.emplace_back(std::string(id), current);
  // Keeps at most kRemembered ids; a forgotten id that comes again is taken as new and gets the
  // page current then.
  if (known_.size() > kRemembered) known_.pop_front();
  return current;
}

}  // namespace shell
