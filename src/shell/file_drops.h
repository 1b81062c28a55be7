#pragma once
// Files dropped onto a page from other programs (the drag itself: shell/outside_drags.h). The page
// never names a path:
//  - The back end sees the drag on the web view and resolves the local files and folders its list
//    names; at the drop the host issues them (`FileDrops::issue`).
//  - `FileDrops::issue` gives each one an opaque random token, valid for this window only. A drop's
//    tokens live on while later drops come (a page may still be reading an earlier one) until the
//    drop has not been used for `kTokenLifetime`, or until later drops push it past the cap on
//    live tokens (`kMaxLiveTokens`, oldest drop first).
//  - The page's bridge receives the drop's description (tokens, names, sizes, types, times, and
//    which entries are folders) with the drop event; the page's drop zones get one entry per file
//    while the event is dispatched, whose `getFile()` reads the bytes through "plugin:drop|read"
//    by token.
//  - `FileDrops::read` answers bytes only for a token it issued, from the window it was issued
//    for, while it lives, and only while the file is still the one that was dropped (same
//    device, inode, size and modification time); anything else reads nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"
#include "base/result.h"

namespace shell {

// A local file or folder the back end saw in a drop, with the media type it guessed from the name.
struct DroppedPath {
  std::string path;
  std::string type;
};

// Where a drop was let go: the page's pixels from the top-left corner of its view.
struct DropPoint {
  int x = 0;
  int y = 0;
};

class FileDrops {
 public:
  // How long a drop's tokens live after its last use (the drop, or a read of any of its files).
  static constexpr std::chrono::minutes kTokenLifetime{30};
  // Entries beyond this many in one drop are left out (the report counts them as "leftOut").
  static constexpr std::size_t kMaxEntries = 1000;
  // Tokens held at once over every window; a drop that would pass it ends the oldest drops first.
  static constexpr std::size_t kMaxLiveTokens = 4 * kMaxEntries;
  // The most bytes one read answers.
  static constexpr std::uint64_t kMaxReadBytes = 16u << 20;

  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit FileDrops(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Records a drop onto window `label` and answers what its page is told:
  // {"dropId", "files": [{"token", "name", "size", "type", "lastModified", "isDirectory"}...],
  // "leftOut"}: paths past kMaxEntries are not looked at and only counted in "leftOut", with the
  // `left_out` the back end never made paths of; paths that do not name an existing file or
  // folder are left out silently. Earlier drops stay readable.
  Json issue(const std::string& label, const std::vector<DroppedPath>& paths, std::size_t left_out = 0);

  // Up to `length` bytes (at most kMaxReadBytes) of the file behind `token` from `offset`;
  // fewer at its end. Errors: "unknown drop file" (never issued, of another window, expired or
  // pushed out by the cap), "folder", "changed" (the file is no longer the one dropped),
  // "read:<kind>".
  base::Result<std::vector<std::uint8_t>> read(const std::string& label, std::string_view token, std::uint64_t offset,
                                         std::uint64_t length);
  // The size the file behind `token` had when it was dropped; the same errors as `read`, except
  // that a file changed since is only found out when it is read.
  base::Result<std::uint64_t> size(const std::string& label, std::string_view token);

 private:
  struct Issued {
    std::string path;
    bool is_directory = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
  };
  struct Drop {
    std::string label;
    std::chrono::steady_clock::time_point used_at;
    std::map<std::string, Issued, std::less<>> by_token;
  };

  // With the lock held: ends the drops unused for kTokenLifetime.
  void forget_expired(std::chrono::steady_clock::time_point now);
  // What `token` stands for in window `label`, marking its drop used; none when it is not live.
  std::optional<Issued> find(const std::string& label, std::string_view token);

  Clock clock_;
  std::mutex mutex_;
  std::uint64_t next_drop_id_ = 1;
  std::map<std::uint64_t, Drop> drops_;  // by drop id, so oldest first
  std::size_t live_tokens_ = 0;
};

// The name a page sees for a dropped path: its last part, without the slashes a folder may end
// with; the root is "/".
std::string dropped_name(std::string_view path);

// 128 random bits as 32 lower-case hex digits, from the system's random source.
std::string random_token();

}  // namespace shell
