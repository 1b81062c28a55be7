/*
 * Gives dropped files opaque tokens and serves their bytes only by token. `issue` stats each path
 * without the lock, building the page's report and a token-to-snapshot map; then, under the mutex,
 * it expires idle drops, evicts the oldest until the cap fits, and stores the drop under a rising
 * id. `size` and `read` both go through `find`, which expires old drops, checks the window label
 * and refreshes the drop's last use. `read` reopens the path and compares device, inode, size and
 * modification time with the snapshot before returning any bytes.
 */
#include "shell/file_drops.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_system/io_error.h"

namespace shell {
namespace {

std::int64_t modified_ns(const struct stat& info) {
  // Seconds and nanoseconds in one count; for example, 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Closes the descriptor on every return path of `read`.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

base::Error read_error(int code) {
  return base::make_error(file_system::io_error_text("read", file_system::IoError::from_errno(code),
                                               file_system::IoErrorForm::system_message));
}

}  // namespace

std::string dropped_name(std::string_view path) {
  // A folder may be named with a trailing slash; the root has no last part and is called by its path.
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return "/";
  path = path.substr(0, end + 1);
  std::size_t start = path.rfind('/');
  return std::string(start == std::string_view::npos ? path : path.substr(start + 1));
}

std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // `getrandom` may fill fewer bytes than asked, so the loop continues until all 16 are set;
    // EINTR is retried.
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no random source: a guessable token must never be handed out
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    // High nibble first, so byte 0xa3 becomes "a3".
    token.push_back(hex[byte >> 4]);
    token.push_back(hex[byte & 15]);
  }
  return token;
}

void FileDrops::forget_expired(std::chrono::steady_clock::time_point now) {
  for (auto it = drops_.begin(); it != drops_.end();) {
    if (now - it->second.used_at < kTokenLifetime) {
      ++it;
      continue;
    }
    // `live_tokens_` drops by the erased drop's token count, keeping it equal to the sum over
    // `drops_`.
    live_tokens_ -= it->second.by_token.size();
    it = drops_.erase(it);
  }
}

Json FileDrops::issue(const std::string& label, const std::vector<DroppedPath>& paths, std::size_t left_out) {
  Drop drop;
  drop.label = label;
  std::size_t looked_at = std::min(paths.size(), kMaxEntries);
  Json files = Json::array();
  for (std::size_t index = 0; index < looked_at; ++index) {
    const DroppedPath& dropped = paths[index];
    struct stat info {};
    // `stat` follows symbolic links, so a link is issued with its target's identity under the
    // link's path. A path that fails here is skipped and not counted in "leftOut".
    if (::stat(dropped.path.c_str(), &info) != 0) continue;
    bool is_directory = S_ISDIR(info.st_mode);
    // Devices, sockets and pipes are no files a page can take.
    if (!is_directory && !S_ISREG(info.st_mode)) continue;
    Issued issued{dropped.path, is_directory, static_cast<std::uint64_t>(info.st_dev),
                  static_cast<std::uint64_t>(info.st_ino), is_directory ? 0 : static_cast<std::uint64_t>(info.st_size),
                  modified_ns(info)};
    std::string token = random_token();
    Json file = Json::object();
    file["token"] = token;
    file["name"] = dropped_name(dropped.path);
    file["size"] = issued.size;
    file["type"] = is_directory ? std::string() : dropped.type;
    // Milliseconds, truncated.
    file["lastModified"] = issued.modified_ns / 1'000'000;
    file["isDirectory"] = is_directory;
    files.push_back(std::move(file));
    drop.by_token.emplace(std::move(token), std::move(issued));
  }
  // The lock is taken only after the slow filesystem work.
  std::lock_guard lock(mutex_);
  drop.used_at = clock_();
  forget_expired(drop.used_at);
  // Evicts whole drops, oldest id first, until the new drop fits; with 3500 live and 800 new,
  // drops go until at most 3200 remain.
  while (!drops_.empty() && live_tokens_ + drop.by_token.size() > kMaxLiveTokens) {
    live_tokens_ -= drops_.begin()->second.by_token.size();
    drops_.erase(drops_.begin());
  }
  // An id is used up even when the drop yields no tokens.
  std::uint64_t id = next_drop_id_++;
  Json report = Json::object();
  report["dropId"] = id;
  report["files"] = std::move(files);
  // For example, 1200 paths with `left_out` 3 give 200 + 3 = 203.
  report["leftOut"] = static_cast<std::uint64_t>(paths.size() - looked_at + left_out);
  // A drop with no readable entries is not stored, so it takes no room under the cap.
  if (!drop.by_token.empty()) {
    live_tokens_ += drop.by_token.size();
    drops_.emplace(id, std::move(drop));
  }
  return report;
}

std::optional<FileDrops::Issued> FileDrops::find(const std::string& label, std::string_view token) {
  std::lock_guard lock(mutex_);
  auto now = clock_();
  forget_expired(now);
  // Tokens are 128 random bits: a search through the live drops (at most kMaxLiveTokens tokens)
  // finds one only in the drop that issued it.
  for (auto& [id, drop] : drops_) {
    auto entry = drop.by_token.find(token);
    if (entry == drop.by_token.end()) continue;
    // A token found under another window's drop ends the search with none rather than looking
    // further.
    if (drop.label != label) return std::nullopt;
    // Any lookup, including `size`, counts as use and restarts the drop's lifetime.
    drop.used_at = now;
    return entry->second;
  }
  return std::nullopt;
}

base::Result<std::uint64_t> FileDrops::size(const std::string& label, std::string_view token) {
  auto issued = find(label, token);
  if (!issued) return base::make_error("unknown drop file");
  if (issued->is_directory) return base::make_error("folder");
  return issued->size;
}

base::Result<std::vector<std::uint8_t>> FileDrops::read(const std::string& label, std::string_view token,
                                                  std::uint64_t offset, std::uint64_t length) {
  auto found = find(label, token);
  if (!found) return base::make_error("unknown drop file");
  const Issued& issued = *found;
  if (issued.is_directory) return base::make_error("folder");

  // O_NONBLOCK keeps the open from hanging if the path has been replaced by a pipe; the type check
  // below then refuses it.
  FileHandle file(::open(issued.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return errno == ENOENT ? base::make_error("changed") : read_error(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return read_error(errno);
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_dev) != issued.device ||
      static_cast<std::uint64_t>(info.st_ino) != issued.inode ||
      static_cast<std::uint64_t>(info.st_size) != issued.size || modified_ns(info) != issued.modified_ns) {
    return base::make_error("changed");
  }
  // An offset at or past the end answers no bytes rather than an error.
  if (offset >= issued.size) return std::vector<std::uint8_t>{};
  // For example, size 100, offset 90 and length 50 give 10 bytes.
  std::uint64_t wanted = std::min({length, kMaxReadBytes, issued.size - offset});
  std::vector<std::uint8_t> bytes(wanted);
  std::uint64_t got = 0;
  while (got < wanted) {
    ssize_t n = ::pread(file.get(), bytes.data() + got, wanted - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return read_error(errno);
    // Hitting end of file early means the file shrank while it was being read.
    if (n == 0) return base::make_error("changed");  // shorter than when it was dropped
    got += static_cast<std::uint64_t>(n);
  }
  return bytes;
}

}  // namespace shell
