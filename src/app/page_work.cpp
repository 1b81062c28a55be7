/*
 * Stamps each page with this run's id and its page id, and settles claims on a stamp's work under
 * one mutex. `stamp` records the sender's page life in `pages_` by page id. `claim` answers live
 * when the stamp names a page of this run that is still there. Otherwise it hands the work to the
 * first sender that asks and keeps it in `claims_` until that sender has gone. `stamp` drops gone
 * pages and `claim` drops gone claimers before either one adds an entry.
 */
#include "app/page_work.h"

namespace app {

bool PageWork::there(const Life& life) {
  auto page = life.lock();
  return page && !page->ended();
}

bool PageWork::names_page(const PageStamp& stamp) {
  return !stamp.run_id.empty() && !stamp.page_id.empty() && stamp.run_id.size() <= kMaxIdBytes &&
         stamp.page_id.size() <= kMaxIdBytes;
}

base::Result<PageStamp> PageWork::stamp(const drop_journal::Sender& from) {
  if (!from.page) return base::make_error("page unknown");
  PageStamp stamp{run_id_, from.page_id};
  if (!names_page(stamp)) return base::make_error("the page's stamp would name no page");
  std::lock_guard guard(lock_);
  // Pages that have gone are let go, so the map holds no more than the pages still there.
  std::erase_if(pages_, [](const auto& page) { return !there(page.second); });
  if (from.page->ended()) return base::make_error(std::string(drop_journal::kPageGone));
  pages_[from.page_id] = from.page;
  return stamp;
}

base::Result<std::string_view> PageWork::claim(const PageStamp& of, const drop_journal::Sender& from) {
  if (!from.page) return base::make_error("page unknown");
  std::lock_guard guard(lock_);
  if (from.page->ended()) return base::make_error(std::string(drop_journal::kPageGone));
  const bool names = names_page(of);
  if (names && of.run_id == run_id_) {
    auto page = pages_.find(of.page_id);
    if (page != pages_.end() && there(page->second)) return kWorkLive;
  }
  // A claimer that has gone holds nothing: its work is dead work again.
  std::erase_if(claims_, [](const auto& claim) { return !there(claim.second.life); });
  // Every stamp that names no page maps to the empty pair, so all such stamps share one claim
  // whatever their ids were.
  auto key = names ? std::make_pair(of.run_id, of.page_id) : std::pair<std::string, std::string>();
  if (auto held = claims_.find(key); held != claims_.end())
    return held->second.page_id == from.page_id ? kWorkSettle : kWorkSettling;
  if (claims_.size() >= kMaxClaims) return base::make_error("too many claims");
  claims_.emplace(std::move(key), Claim{from.page_id, from.page});
  return kWorkSettle;
}

}  // namespace app
