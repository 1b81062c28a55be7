#pragma once
// Which page of a window a command came from. The bridge of every document sends an id of its own
// with each command. A page that is going still runs for a while after the window has committed
// the next document, and its requests keep coming: they belong to the page that sent them (which
// has ended), never to the one the window shows now.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shell/page_life.h"

namespace shell {

class PageDocuments {
 public:
  // How many documents a window remembers; the oldest is forgotten first.
  static constexpr std::size_t kRemembered = 32;
  // The longest id taken; a longer one is no id.
  static constexpr std::size_t kMaxIdBytes = 64;

  // The page of the document `id`: the page that was `current` when the id first came. Without an
  // id, `current`.
  std::shared_ptr<const PageLife> page_of(std::string_view id, const std::shared_ptr<const PageLife>& current);

 private:
  std::deque<std::pair<std::string, std::shared_ptr<const PageLife>>> known_;
};

}  // namespace shell
