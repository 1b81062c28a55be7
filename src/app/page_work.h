#pragma once
// Work a page keeps in the pages' own storage, where the shell never sees it (an import's marker),
// named by the page's stamp: this run's id and the page id, both taken from the request. The work
// is live while its page is there. Once the page has gone it is dead work, and one page load at a
// time is handed it: two pages loading at once never both settle it, and a page that goes before
// it has settled the work leaves it dead work again.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/result.h"
#include "drop_journal/drop_journal.h"
#include "shell/page_life.h"

namespace app {

struct PageStamp {
  std::string run_id;
  std::string page_id;
};

// What a page load may do with the work of a stamp.
inline constexpr std::string_view kWorkLive = "live";          // its page is still there
inline constexpr std::string_view kWorkSettling = "settling";  // another page still there was handed it
inline constexpr std::string_view kWorkSettle = "settle";      // the asker's to settle now

class PageWork {
 public:
  // The longest run or page id a stamp may name; a stamp with a longer or an empty id names no page
  // of any run. Every page id fits (a window's label is bounded for it), and `stamp` hands out no
  // stamp that names no page, so the bound only holds back what a page may send.
  static constexpr std::size_t kMaxIdBytes = 128;
  static_assert(drop_journal::kMaxPageIdBytes <= kMaxIdBytes);
  // How many stamps' work pages still there may hold at once; the work is a page's few markers.
  static constexpr std::size_t kMaxClaims = 64;

  explicit PageWork(std::string run_id) : run_id_(std::move(run_id)) {}

  // The sender's stamp; from then on `claim` tells whether its page is still there. Refused when
  // the stamp would name no page: its work would be taken for dead work while the page writes it.
  base::Result<PageStamp> stamp(const drop_journal::Sender& from);

  // The work of `of`, asked by the sender: "live" while its page is a page of this run still there
  // (the sender's own page included); "settling" while another page still there was handed it;
  // otherwise "settle", and it is the sender's until the sender has gone. The work of an earlier
  // run, or of a stamp that names no page (without ids, or with an id past the cap), has no page
  // left; all work that names no page is one claim. A sender of no known page, or one that has
  // gone, is refused: it could settle nothing.
  base::Result<std::string_view> claim(const PageStamp& of, const drop_journal::Sender& from);

 private:
  using Life = std::weak_ptr<const shell::PageLife>;
  static bool there(const Life& life);
  static bool names_page(const PageStamp& stamp);

  const std::string run_id_;
  std::mutex lock_;
  std::unordered_map<std::string, Life> pages_;  // stamped pages still there, by page id
  struct Claim {
    std::string page_id;
    Life life;
  };
  std::map<std::pair<std::string, std::string>, Claim> claims_;  // by the stamp's run and page ids
};

}  // namespace app
