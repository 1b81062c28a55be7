/*
 * Simulates a file system in memory for tests with two maps from normalized path to entry. live_
 * is what every call reads and changes; durable_ is what would survive a power loss. A folder's
 * children become durable only through sync_dir of that folder, and a file's content only through
 * sync or sync_file, which copy data into synced; restart() rebuilds both maps from durable_.
 * Every call first passes begin_call under one mutex, which logs it, counts it, and applies an
 * injected fault or a pending crash. Open handles share the entry's inode, so they see renames and
 * truncation.
 */
#include "file_system/memory_file_system.h"

#include <algorithm>
#include <cerrno>

namespace file_system {
namespace {

// Normalizes so that different spellings reach one map key: "/a/./b/" and "/a/c/../b" both become
// "/a/b", while the root stays "/".
std::string key_of(const std::filesystem::path& path) {
  std::string key = path.lexically_normal().generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// "/a/b" gives "/a", "/a" gives "/", and "/" gives itself, which is why the upward loops stop at
// "/".
std::string parent_of(const std::string& key) { return std::filesystem::path(key).parent_path().generic_string(); }

// Only changing calls move changing_calls_ and the crash countdown. Every op not listed here
// counts as changing, Close and Sync included.
bool is_changing(FileOp op) {
  switch (op) {
    case FileOp::ReadFile:
    case FileOp::ListDir:
    case FileOp::Exists:
    case FileOp::Metadata:
    case FileOp::OpenRead:
    case FileOp::Read:
    case FileOp::FreeSpace: return false;
    default: return true;
  }
}

// 0 is success; any other code becomes an IoError for that errno.
IoResult<void> result_of(int code) {
  if (code == 0) return {};
  return IoError::from_errno(code);
}

}  // namespace

std::string_view file_op_name(FileOp op) {
  switch (op) {
    case FileOp::CreateDir: return "create_dir";
    case FileOp::SyncDir: return "sync_dir";
    case FileOp::CreateFile: return "create_file";
    case FileOp::Append: return "append";
    case FileOp::WriteAt: return "write_at";
    case FileOp::Sync: return "sync";
    case FileOp::Close: return "close";
    case FileOp::SyncFile: return "sync_file";
    case FileOp::Rename: return "rename";
    case FileOp::RemoveFile: return "remove_file";
    case FileOp::ReadFile: return "read_file";
    case FileOp::ListDir: return "list_dir";
    case FileOp::Exists: return "exists";
    case FileOp::Metadata: return "metadata";
    case FileOp::OpenRead: return "open_read";
    case FileOp::Read: return "read";
    case FileOp::FreeSpace: return "free_space";
    case FileOp::CreateNewFile: return "create_new_file";
    case FileOp::RenameNoReplace: return "rename_no_replace";
    case FileOp::RemoveDir: return "remove_dir";
    case FileOp::OpenAppend: return "open_append";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

// Writes go straight into the shared inode's live data, and only sync copies them into the synced
// copy that restart keeps.
class MemoryWritableFile final : public WritableFile {
 public:
  MemoryWritableFile(MemoryFileSystem& owner, std::string path, std::shared_ptr<MemoryFileSystem::Inode> inode,
                     bool appends_at_end = false)
      : owner_(owner), path_(std::move(path)), inode_(std::move(inode)), appends_at_end_(appends_at_end) {}

  IoResult<void> append(std::string_view bytes) override {
    // Takes the file system's mutex, so handle calls are ordered with path calls and with each
    // other.
    std::lock_guard guard(owner_.mutex_);
    // begin_call runs before the closed check, so a call on a closed handle is still logged and
    // counted and can still trip a fault or a crash.
    if (int code = owner_.begin_call(FileOp::Append, path_)) return IoError::from_errno(code);
    if (closed_) return IoError::from_errno(EBADF);
    // Another handle or path may have grown the file. If data is "abc", this append lands at 3
    // wherever earlier appends through this handle reached.
    if (appends_at_end_) append_offset_ = inode_->data.size();
    place(append_offset_, bytes);
    // A plain handle tracks its own position. After create_file, appends of "ab" and then "cd"
    // give "abcd", and a write_at between them does not move this offset.
    append_offset_ += bytes.size();
    return {};
  }

  IoResult<void> write_at(std::uint64_t offset, std::string_view bytes) override {
    std::lock_guard guard(owner_.mutex_);
    if (int code = owner_.begin_call(FileOp::WriteAt, path_)) return IoError::from_errno(code);
    if (closed_) return IoError::from_errno(EBADF);
    place(offset, bytes);
    return {};
  }

  IoResult<void> sync() override {
    std::lock_guard guard(owner_.mutex_);
    if (int code = owner_.begin_call(FileOp::Sync, path_)) return IoError::from_errno(code);
    if (closed_) return IoError::from_errno(EBADF);
    // Makes every write to this inode durable, including writes made through other handles; the
    // file's name needs sync_dir as well.
    inode_->synced = inode_->data;
    return {};
  }

  IoResult<void> close() override {
    std::lock_guard guard(owner_.mutex_);
    int code = owner_.begin_call(FileOp::Close, path_);
    // Set even when begin_call reports a fault or a crash, so a failed close still leaves the
    // handle closed. A second close succeeds unless a fault or a crash hits it.
    closed_ = true;
    return result_of(code);
  }

 private:
  MemoryFileSystem& owner_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::Inode> inode_;
  // Opened for appending: every append goes to the file's end, wherever others wrote.
  bool appends_at_end_ = false;
  bool closed_ = false;
  // Where the next append writes, as a descriptor's position: positional writes leave it alone.
  std::uint64_t append_offset_ = 0;

  void place(std::uint64_t offset, std::string_view bytes) {
    std::string& data = inode_->data;
    // Fills any gap with zero bytes: data "ab" followed by write_at(4, "xy") gives "ab\0\0xy".
    if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size(), '\0');
    data.replace(offset, bytes.size(), bytes);
  }
};

// Reads the file's live content as it is at each read, like a descriptor of a real file.
class MemoryReadableFile final : public ReadableFile {
 public:
  MemoryReadableFile(MemoryFileSystem& owner, std::string path, std::shared_ptr<MemoryFileSystem::Inode> inode)
      : owner_(owner), path_(std::move(path)), inode_(std::move(inode)) {}

  IoResult<std::size_t> read(char* buffer, std::size_t size) override {
    std::lock_guard guard(owner_.mutex_);
    if (int code = owner_.begin_call(FileOp::Read, path_)) return IoError::from_errno(code);
    // Reads the data as it is now. If create_file truncated the file under this handle, reads past
    // the new end return 0, as at end of file.
    if (offset_ >= inode_->data.size()) return std::size_t{0};
    std::size_t count = std::min(size, inode_->data.size() - offset_);
    inode_->data.copy(buffer, count, offset_);
    offset_ += count;
    // Adds to the same counter as read_file.
    owner_.bytes_read_ += count;
    return count;
  }

  // Like read, but from the given offset and without moving offset_.
  IoResult<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t size) override {
    std::lock_guard guard(owner_.mutex_);
    if (int code = owner_.begin_call(FileOp::Read, path_)) return IoError::from_errno(code);
    if (offset >= inode_->data.size()) return std::size_t{0};
    std::size_t count = std::min<std::uint64_t>(size, inode_->data.size() - offset);
    inode_->data.copy(buffer, count, offset);
    owner_.bytes_read_ += count;
    return count;
  }

 private:
  MemoryFileSystem& owner_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::Inode> inode_;
  std::size_t offset_ = 0;
};

MemoryFileSystem::MemoryFileSystem() {
  // The root starts in both views, so every walk up from a path can end on a folder.
  live_["/"] = Entry{true, nullptr};
  durable_ = live_;
}

// nth counts matching calls, meaning calls whose op is op and whose path contains path_part. A
// value of 1 fails the first such call and 3 fails the third; the fault is then removed.
void MemoryFileSystem::fail(FileOp op, int code, std::string path_part, int nth) {
  std::lock_guard guard(mutex_);
  faults_.push_back(Fault{op, code, std::move(path_part), nth, std::nullopt});
}

// A fault with code 0. The nth matching call succeeds, but first replaces the live content of the
// file at that path, as if another writer changed it; synced is left alone.
void MemoryFileSystem::change_on(FileOp op, std::string path_part, int nth, std::string content) {
  std::lock_guard guard(mutex_);
  faults_.push_back(Fault{op, 0, std::move(path_part), nth, std::move(content)});
}

// Counts changing calls only. With 2, the next changing call passes and the one after it sets
// crashed_ and fails with EIO; from then on every call fails with EIO until restart. A count of 0
// or less never triggers.
void MemoryFileSystem::crash_before(int nth) {
  std::lock_guard guard(mutex_);
  crash_countdown_ = nth;
}

void MemoryFileSystem::restart() {
  std::lock_guard guard(mutex_);
  std::map<std::string, Entry> kept;
  for (const auto& [key, entry] : durable_) {
    // A durable entry survives only if every folder above it is durable too. For example, "/d/f"
    // made durable by sync_dir("/d") is lost if "/d" itself was never made durable by
    // sync_dir("/").
    bool reachable = true;
    for (std::string up = key; up != "/";) {
      up = parent_of(up);
      auto parent = durable_.find(up);
      if (parent == durable_.end() || !parent->second.is_dir) {
        reachable = false;
        break;
      }
    }
    if (!reachable) continue;
    // Unsynced writes are lost. The inode is shared with any open handle, so the handle sees the
    // rollback too.
    if (entry.inode) entry.inode->data = entry.inode->synced;
    kept[key] = entry;
  }
  // Live and durable start out equal again. Faults and the crash countdown are dropped, but the
  // call log and counters are kept.
  live_ = kept;
  durable_ = std::move(kept);
  crashed_ = false;
  crash_countdown_.reset();
  faults_.clear();
}

void MemoryFileSystem::set_free_space(std::optional<std::uint64_t> bytes) {
  std::lock_guard guard(mutex_);
  // nullopt makes free_space answer ENOSYS.
  free_space_ = bytes;
}

bool MemoryFileSystem::crashed() const {
  std::lock_guard guard(mutex_);
  return crashed_;
}

std::vector<std::string> MemoryFileSystem::calls() const {
  std::lock_guard guard(mutex_);
  // Each entry is the op name, a space and the normalized path; renames log both paths, e.g.
  // "rename /a /b".
  return calls_;
}

void MemoryFileSystem::clear_calls() {
  std::lock_guard guard(mutex_);
  calls_.clear();
  // Clears the read and change counters along with the log, but not faults or a pending crash.
  changing_calls_ = 0;
  bytes_read_ = 0;
}

int MemoryFileSystem::changing_calls() const {
  std::lock_guard guard(mutex_);
  return changing_calls_;
}

std::uint64_t MemoryFileSystem::bytes_read() const {
  std::lock_guard guard(mutex_);
  return bytes_read_;
}

void MemoryFileSystem::add_file(const std::filesystem::path& path, std::string content) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  // Makes every ancestor a folder in both views, replacing any entry already there; the root
  // already exists.
  for (std::string up = parent_of(key); up != "/"; up = parent_of(up)) {
    live_[up] = Entry{true, nullptr};
    durable_[up] = Entry{true, nullptr};
  }
  // Both views share this inode and data equals synced, so the file looks as if it was written and
  // synced before the test. Like file() and names(), this bypasses begin_call, so it is not logged
  // and faults cannot hit it.
  auto inode = std::make_shared<Inode>(Inode{content, content});
  live_[key] = Entry{false, inode};
  durable_[key] = Entry{false, inode};
}

std::optional<std::string> MemoryFileSystem::file(const std::filesystem::path& path) const {
  std::lock_guard guard(mutex_);
  const Entry* entry = find(key_of(path));
  if (entry == nullptr || entry->is_dir) return std::nullopt;
  // Live content, read without begin_call, so calls() and bytes_read() do not change.
  return entry->inode->data;
}

std::vector<std::string> MemoryFileSystem::names(const std::filesystem::path& folder) const {
  std::lock_guard guard(mutex_);
  std::string key = key_of(folder);
  std::vector<std::string> names;
  for (const auto& [path, entry] : live_)
    if (path != "/" && parent_of(path) == key) names.push_back(std::filesystem::path(path).filename().string());
  return names;
}

int MemoryFileSystem::begin_call(FileOp op, const std::string& path) {
  calls_.push_back(std::string(file_op_name(op)) + " " + path);
  if (is_changing(op)) {
    ++changing_calls_;
    // The call that trips the crash fails too. Read calls never advance the countdown, but they
    // also fail once crashed_ is set.
    if (crash_countdown_ && --*crash_countdown_ == 0) crashed_ = true;
  }
  if (crashed_) return EIO;
  // Faults are tried in the order they were added. Each matching fault before the one that fires
  // also has its countdown lowered, while faults after it wait for a later call.
  for (auto fault = faults_.begin(); fault != faults_.end(); ++fault) {
    if (fault->op != op || path.find(fault->path_part) == std::string::npos) continue;
    // A countdown of 1 or less fires on this call.
    if (--fault->countdown > 0) continue;
    int code = fault->code;
    if (fault->new_content) {
      auto found = live_.find(path);
      if (found != live_.end() && found->second.inode) found->second.inode->data = *fault->new_content;
    }
    // Each fault fires at most once.
    faults_.erase(fault);
    return code;
  }
  return 0;
}

const MemoryFileSystem::Entry* MemoryFileSystem::find(const std::string& path) const {
  auto found = live_.find(path);
  return found == live_.end() ? nullptr : &found->second;
}

int MemoryFileSystem::check_parent_dir(const std::string& path) const {
  // ENOENT when the parent is missing, ENOTDIR when the parent is a file. The root's parent is the
  // root itself.
  const Entry* parent = find(parent_of(path));
  if (parent == nullptr) return ENOENT;
  if (!parent->is_dir) return ENOTDIR;
  return 0;
}

IoResult<void> MemoryFileSystem::create_dir(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::CreateDir, key)) return IoError::from_errno(code);
  if (int code = check_parent_dir(key)) return IoError::from_errno(code);
  if (find(key) != nullptr) return IoError::from_errno(EEXIST);
  // Live only, so the folder survives restart only after sync_dir of its parent.
  live_[key] = Entry{true, nullptr};
  return {};
}

IoResult<void> MemoryFileSystem::sync_dir(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::SyncDir, key)) return IoError::from_errno(code);
  const Entry* entry = find(key);
  if (entry == nullptr) return IoError::from_errno(ENOENT);
  if (!entry->is_dir) return IoError::from_errno(ENOTDIR);
  // Replaces the folder's durable children with its live ones, so creations, removals and renames
  // inside it become durable together. Deeper descendants and file contents are left as they are.
  std::erase_if(durable_, [&](const auto& item) { return item.first != "/" && parent_of(item.first) == key; });
  for (const auto& [child, child_entry] : live_)
    if (child != "/" && parent_of(child) == key) durable_[child] = child_entry;
  return {};
}

IoResult<std::unique_ptr<WritableFile>> MemoryFileSystem::create_file(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::CreateFile, key)) return IoError::from_errno(code);
  if (int code = check_parent_dir(key)) return IoError::from_errno(code);
  auto found = live_.find(key);
  std::shared_ptr<Inode> inode;
  if (found != live_.end()) {
    if (found->second.is_dir) return IoError::from_errno(EISDIR);
    inode = found->second.inode;
    // Truncates in place. The entry keeps its inode, so open handles see the empty file, while
    // synced still holds the old content until the next sync.
    inode->data.clear();
  } else {
    inode = std::make_shared<Inode>();
    live_[key] = Entry{false, inode};
  }
  // The handle's appends start at offset 0.
  return std::unique_ptr<WritableFile>(std::make_unique<MemoryWritableFile>(*this, key, inode));
}

IoResult<std::unique_ptr<WritableFile>> MemoryFileSystem::create_new_file(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::CreateNewFile, key)) return IoError::from_errno(code);
  if (int code = check_parent_dir(key)) return IoError::from_errno(code);
  // A folder at the path also fails with EEXIST.
  if (find(key) != nullptr) return IoError::from_errno(EEXIST);
  auto inode = std::make_shared<Inode>();
  live_[key] = Entry{false, inode};
  return std::unique_ptr<WritableFile>(std::make_unique<MemoryWritableFile>(*this, key, inode));
}

IoResult<std::unique_ptr<WritableFile>> MemoryFileSystem::open_append(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::OpenAppend, key)) return IoError::from_errno(code);
  if (int code = check_parent_dir(key)) return IoError::from_errno(code);
  auto found = live_.find(key);
  std::shared_ptr<Inode> inode;
  if (found != live_.end()) {
    if (found->second.is_dir) return IoError::from_errno(EISDIR);
    // Keeps the existing content, and appends_at_end places every append after it.
    inode = found->second.inode;
  } else {
    inode = std::make_shared<Inode>();
    live_[key] = Entry{false, inode};
  }
  return std::unique_ptr<WritableFile>(std::make_unique<MemoryWritableFile>(*this, key, inode, true));
}

IoResult<void> MemoryFileSystem::rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::lock_guard guard(mutex_);
  std::string from_key = key_of(from);
  std::string to_key = key_of(to);
  // Logged and matched against faults as both paths joined by a space, so a fault's path part can
  // name either side.
  if (int code = begin_call(FileOp::RenameNoReplace, from_key + " " + to_key)) return IoError::from_errno(code);
  const Entry* source = find(from_key);
  if (source == nullptr) return IoError::from_errno(ENOENT);
  // Unlike rename, any existing target fails, and this is checked before the target's parent.
  if (find(to_key) != nullptr) return IoError::from_errno(EEXIST);
  if (int code = check_parent_dir(to_key)) return IoError::from_errno(code);
  if (source->is_dir) return IoError::from_errno(EISDIR);
  Entry moved = *source;
  live_.erase(from_key);
  // The entry and its inode move together, so open handles keep writing to the renamed file.
  // durable_ is unchanged until sync_dir.
  live_[to_key] = moved;
  return {};
}

IoResult<void> MemoryFileSystem::sync_file(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::SyncFile, key)) return IoError::from_errno(code);
  const Entry* entry = find(key);
  if (entry == nullptr) return IoError::from_errno(ENOENT);
  if (entry->is_dir) return IoError::from_errno(EISDIR);
  // Syncs by path, reaching the same inode as any handle open on it.
  entry->inode->synced = entry->inode->data;
  return {};
}

IoResult<void> MemoryFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::lock_guard guard(mutex_);
  std::string from_key = key_of(from);
  std::string to_key = key_of(to);
  if (int code = begin_call(FileOp::Rename, from_key + " " + to_key)) return IoError::from_errno(code);
  const Entry* source = find(from_key);
  if (source == nullptr) return IoError::from_errno(ENOENT);
  if (int code = check_parent_dir(to_key)) return IoError::from_errno(code);
  // Folders are never renamed by our modules; the model keeps to files.
  if (source->is_dir) return IoError::from_errno(EISDIR);
  // A file target is replaced, and its inode then lives on only through open handles or durable_.
  if (const Entry* target = find(to_key); target != nullptr && target->is_dir) return IoError::from_errno(EISDIR);
  Entry moved = *source;
  live_.erase(from_key);
  live_[to_key] = moved;
  return {};
}

IoResult<void> MemoryFileSystem::remove_file(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::RemoveFile, key)) return IoError::from_errno(code);
  const Entry* entry = find(key);
  if (entry == nullptr) return IoError::from_errno(ENOENT);
  if (entry->is_dir) return IoError::from_errno(EISDIR);
  // Live only; after restart the file comes back unless sync_dir of its folder ran.
  live_.erase(key);
  return {};
}

IoResult<void> MemoryFileSystem::remove_dir(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::RemoveDir, key)) return IoError::from_errno(code);
  const Entry* entry = find(key);
  if (entry == nullptr) return IoError::from_errno(ENOENT);
  if (!entry->is_dir) return IoError::from_errno(ENOTDIR);
  // Any live child, file or folder, blocks the removal.
  for (const auto& item : live_)
    if (item.first != "/" && parent_of(item.first) == key) return IoError::from_errno(ENOTEMPTY);
  live_.erase(key);
  return {};
}

IoResult<std::string> MemoryFileSystem::read_file(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::ReadFile, key)) return IoError::from_errno(code);
  const Entry* entry = find(key);
  if (entry == nullptr) return IoError::from_errno(ENOENT);
  if (entry->is_dir) return IoError::from_errno(EISDIR);
  // Counts the whole file as read.
  bytes_read_ += entry->inode->data.size();
  return entry->inode->data;
}

IoResult<std::vector<std::string>> MemoryFileSystem::list_dir(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::ListDir, key)) return IoError::from_errno(code);
  const Entry* entry = find(key);
  if (entry == nullptr) return IoError::from_errno(ENOENT);
  if (!entry->is_dir) return IoError::from_errno(ENOTDIR);
  std::vector<std::string> names;
  for (const auto& [child, child_entry] : live_)
    if (child != "/" && parent_of(child) == key) names.push_back(std::filesystem::path(child).filename().string());
  return names;
}

bool MemoryFileSystem::exists(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  // A crash or an injected fault reads as absence, not as an error.
  if (begin_call(FileOp::Exists, key) != 0) return false;
  return find(key) != nullptr;
}

IoResult<FileInfo> MemoryFileSystem::metadata(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::Metadata, key)) return IoError::from_errno(code);
  const Entry* entry = find(key);
  if (entry == nullptr) return IoError::from_errno(ENOENT);
  if (entry->is_dir) return FileInfo{FileType::directory, 0};
  // Folders report size 0. For files the last value is the inode's address: it stays the same
  // across a rename and differs between inodes that are alive at the same time.
  return FileInfo{FileType::regular, entry->inode->data.size(), 0, reinterpret_cast<std::uintptr_t>(entry->inode.get())};
}

IoResult<std::unique_ptr<ReadableFile>> MemoryFileSystem::open_read(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::OpenRead, key)) return IoError::from_errno(code);
  const Entry* entry = find(key);
  if (entry == nullptr) return IoError::from_errno(ENOENT);
  if (entry->is_dir) return IoError::from_errno(EISDIR);
  // The reader shares the inode, so it follows later writes to this file and its truncation.
  return std::unique_ptr<ReadableFile>(std::make_unique<MemoryReadableFile>(*this, key, entry->inode));
}

IoResult<std::uint64_t> MemoryFileSystem::free_space(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  std::string key = key_of(path);
  if (int code = begin_call(FileOp::FreeSpace, key)) return IoError::from_errno(code);
  // The path must exist even though the answer does not depend on it.
  if (find(key) == nullptr) return IoError::from_errno(ENOENT);
  if (!free_space_) return IoError::from_errno(ENOSYS);
  return *free_space_;
}

}  // namespace file_system
