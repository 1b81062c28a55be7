#pragma once
// Files dropped onto a page from other programs.
//
// On this platform a drop of files reaches the page with an empty file list, so the shell does
// the file half of such a drop itself, and the page never names a path:
//  - The back end sees the drop on the web view, resolves the local files and folders it names
//    and reports them (`BackendHost::on_file_drop`) before the page's drop event is dispatched.
//  - `FileDrops::issue` gives each one an opaque random token, valid for this drop of this window
//    only: the window's next drop, or `kTokenLifetime` after this one, ends every token.
//  - The page's bridge receives the drop's description (tokens, names, sizes, types, times, and
//    which entries are folders), pairs it with the page's drop event and hands the page one entry
//    per file, whose `getFile()` reads the bytes through "plugin:drop|read" by token.
//  - `FileDrops::read` answers bytes only for a token it issued, from the window it was issued
//    for, while it lives, and only while the file is still the one that was dropped (same
//    device, inode, size and modification time); anything else reads nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"
#include "shell/result.h"

namespace shell {

// A local file or folder the back end saw in a drop, with the media type it guessed from the name.
struct DroppedPath {
  std::string path;
  std::string type;
};

class FileDrops {
 public:
  static constexpr std::chrono::minutes kTokenLifetime{10};
  // Entries beyond this many in one drop are left out.
  static constexpr std::size_t kMaxEntries = 1000;
  // The most bytes one read answers.
  static constexpr std::uint64_t kMaxReadBytes = 16u << 20;

  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit FileDrops(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Records a drop onto window `label` and answers what its page is told:
  // {"dropId", "files": [{"token", "name", "size", "type", "lastModified", "isDirectory"}...]}.
  // Paths that do not name an existing file or folder are left out. The window's earlier drop is
  // forgotten.
  Json issue(const std::string& label, const std::vector<DroppedPath>& paths);

  // Up to `length` bytes (at most kMaxReadBytes) of the file behind `token` from `offset`;
  // fewer at its end. Errors: "unknown drop file" (never issued, of an older drop or another
  // window, expired), "folder", "changed" (the file is no longer the one dropped), "read:<kind>".
  Result<std::vector<std::uint8_t>> read(const std::string& label, std::string_view token, std::uint64_t offset,
                                         std::uint64_t length);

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
    std::chrono::steady_clock::time_point issued_at;
    std::map<std::string, Issued, std::less<>> by_token;
  };

  Clock clock_;
  std::mutex mutex_;
  std::uint64_t next_drop_id_ = 1;
  std::map<std::string, Drop, std::less<>> by_window_;
};

// 128 random bits as 32 lower-case hex digits, from the system's random source.
std::string random_token();

}  // namespace shell
