/*
 * Keeps one JSON payload per known domain as a current file wrapped in an envelope, and on each
 * write that changes it also writes an hourly and a daily generation. data_backup_status reports,
 * per domain, the current file or else the newest valid generation. data_backup_read and
 * data_backup_read_room open only names of the exact form a tier gives its files, and
 * data_backup_preserve makes a named copy in the preserved tier. Calls share the revision cache
 * and notes under store.lock, and file work for one domain runs under that domain's lock; the
 * first write or status call sweeps leftover temporary files once.
 */
#include "data_backup/data_backup.h"

#include <chrono>
#include <tuple>

#include "data_backup/snapshot_files.h"
#include "file_system/write_file_atomic.h"

namespace data_backup {
namespace {

constexpr std::string_view unknown_domain = "unknown domain";
constexpr std::string_view folder_unavailable = "data backup dir unavailable";
constexpr std::string_view invalid_file = "invalid file";

std::string write_error_text(const file_system::IoError& error) {
  return file_system::io_error_text("write", error, file_system::IoErrorForm::description);
}

base::Result<std::filesystem::path> known_folder(const DataBackup& store) {
  if (!store.snapshot_folder) return base::make_error(std::string(folder_unavailable));
  return *store.snapshot_folder;
}

// sweep_lock makes concurrent first calls wait for one sweep instead of running several, and
// sweep_done is set even when the sweep left notes. Notes are gathered locally, then appended
// under store.lock, which is taken while sweep_lock is still held.
void sweep_once(DataBackup& store, const std::filesystem::path& folder) {
  std::lock_guard sweeping(store.sweep_lock);
  if (store.sweep_done) return;
  std::vector<std::string> notes;
  sweep_temp_files(store.file_system, folder, notes);
  store.sweep_done = true;
  std::lock_guard guard(store.lock);
  store.notes.insert(store.notes.end(), notes.begin(), notes.end());
}

// These checks require one lock and one write-turn slot per domain, indexed by domain_index.
static_assert(std::tuple_size_v<decltype(DataBackup::domain_locks)> == domains.size());
static_assert(std::tuple_size_v<decltype(DataBackup::write_turns)> == domains.size());

// The place of a known domain in `domains`.
std::size_t domain_index(std::string_view domain) {
  // A linear scan that stops at the last slot, so an unknown name maps to the last index; every
  // caller checks is_domain first. With three domains, the second domain gives 1 and an unknown
  // name gives 2.
  std::size_t at = 0;
  while (at + 1 < domains.size() && domains[at] != domain) ++at;
  return at;
}

// The lock of a known domain's file work.
std::mutex& domain_lock(DataBackup& store, std::string_view domain) { return store.domain_locks[domain_index(domain)]; }

void add_note(DataBackup& store, std::string note) {
  std::lock_guard guard(store.lock);
  store.notes.push_back(std::move(note));
}

// Takes `count` characters of `allowed` from the front of `text`; false when they are not there.
bool take(std::string_view& text, std::size_t count, bool (*allowed)(char)) {
  // On failure text is left untouched, so a caller can stop without undoing a partial take.
  if (text.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!allowed(text[i])) return false;
  text.remove_prefix(count);
  return true;
}

// substr clamps to the text's size, so a text shorter than the literal simply fails the
// comparison.
bool take_literal(std::string_view& text, std::string_view literal) {
  if (text.substr(0, literal.size()) != literal) return false;
  text.remove_prefix(literal.size());
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Upper-case letters fail both the hex and the slug check.
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
bool is_slug_character(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || c == '-'; }

// A file name the read command may open: exactly the form its tier gives its files, for the
// requested domain ("todos.json", "todos-2026121310-<16 hex>.json", "todos-20261213-<16 hex>.json",
// "todos-20261213101500-<slug>.json"). Nothing else reaches the file system: no separators, no
// way up, no temporary file, no NUL that would end the name early at the system call.
bool is_readable_snapshot_name(std::string_view name, std::string_view domain, const Tier& tier) {
  if (!take_literal(name, domain)) return false;
  if (tier.name == current_tier.name) return name == ".json";
  if (!take_literal(name, "-")) return false;
  if (tier.name == preserved_tier.name) {
    if (!take(name, 14, is_digit) || !take_literal(name, "-")) return false;
    if (name.size() <= 5 || name.size() > 32 + 5 || name.substr(name.size() - 5) != ".json") return false;
    name.remove_suffix(5);
    return take(name, name.size(), is_slug_character);
  }
  std::size_t stamp = tier.name == hourly_tier.name ? 10 : 8;
  return take(name, stamp, is_digit) && take_literal(name, "-") && take(name, 16, is_hex_digit) && name == ".json";
}

// Returns the tier with this name; an unknown source gives nullopt, which the read path reports as
// an invalid file.
std::optional<Tier> tier_named(std::string_view name) {
  for (Tier tier : tiers)
    if (tier.name == name) return tier;
  return std::nullopt;
}

struct Candidate {
  Tier tier;
  std::string file_name;
  Envelope envelope;
};

// The newest generation of the domain in the tier that passes verification.
std::optional<Candidate> newest_valid_generation(DataBackup& store, const std::filesystem::path& folder, Tier tier,
                                                 std::string_view domain) {
  // The list is walked from its end, so its last entry is tried first. Each generation whose
  // envelope fails to read adds a note, and the next earlier one is tried. nullopt means no
  // generation in this tier passed.
  std::vector<Generation> generations = list_generations(store.file_system, tier_folder(folder, tier), domain);
  for (auto it = generations.rbegin(); it != generations.rend(); ++it) {
    auto envelope = read_envelope(store.file_system, it->path);
    if (envelope.ok()) return Candidate{tier, it->path.filename().string(), std::move(envelope).value()};
    add_note(store, "generation-invalid tier=" + std::string(tier.name) + " domain=" + std::string(domain));
  }
  return std::nullopt;
}

// Copies the candidate's tier name, file name and envelope fields into the reported record.
DomainSnapshot snapshot_of(std::string_view domain, const Candidate& candidate) {
  return {std::string(domain),          std::string(candidate.tier.name), candidate.file_name,
          candidate.envelope.rev,       candidate.envelope.saved_at_ms,   candidate.envelope.len};
}

}  // namespace

// An empty snapshot_folder is allowed; each call that needs the folder then fails with "data
// backup dir unavailable".
DataBackup::DataBackup(std::optional<std::filesystem::path> snapshot_folder, std::string app_version,
                       file_system::FileSystem& file_system)
    : snapshot_folder(std::move(snapshot_folder)),
      app_version(std::move(app_version)),
      file_system(file_system) {}

base::Result<WriteResult> data_backup_write(DataBackup& store, std::string_view domain, std::uint64_t rev,
                                             std::string_view data) {
  // The domain is checked before the folder, so an unknown domain reports "unknown domain" even
  // when no folder is set.
  if (!is_domain(domain)) return base::make_error(std::string(unknown_domain));
  std::filesystem::path folder = TRY(known_folder(store));

  WriteResult result;
  {
    // The sweep runs outside the domain lock, before any file of this call is written.
    sweep_once(store, folder);
    std::lock_guard writing(domain_lock(store, domain));
    std::filesystem::path current = current_file_path(folder, domain);
    std::optional<CachedRevision> cached;
    {
      std::lock_guard guard(store.lock);
      if (auto found = store.revision_cache.find(domain); found != store.revision_cache.end()) cached = found->second;
    }
    // On a cache miss the current file seeds the cache with its rev and payload hash. When that
    // file is missing or fails to read, no comparison is made and the write goes ahead.
    if (!cached) {
      auto stored = read_envelope(store.file_system, current);
      if (stored.ok()) {
        cached = CachedRevision{stored.value().rev, fnv1a64(stored.value().data)};
        std::lock_guard guard(store.lock);
        store.revision_cache[std::string(domain)] = *cached;
      }
    }
    std::uint64_t hash = fnv1a64(data);
    if (cached) {
      // A lower rev is refused without touching any file or running the trays callback: with 7
      // stored, rev 6 answers {false, "stale", 7}. The same rev with the same FNV-1a hash answers
      // "same", while the same rev with different data is written again.
      if (rev < cached->rev) return WriteResult{false, "stale", cached->rev};
      if (rev == cached->rev && hash == cached->hash) {
        result = WriteResult{false, "same", rev};
      }
    }
    // reason is still empty only when neither case above matched.
    if (result.reason.empty()) {
      std::uint64_t now = store.now_ms();
      std::string text = encode_envelope_with_hash(domain, rev, data, now, store.app_version, hash);
      // The current file is written first. If that fails the call returns the error, and neither
      // the cache nor the generations change.
      file_system::IoResult<void> written = file_system::write_file_atomic(store.file_system, current, text);
      if (!written.ok()) return base::make_error(write_error_text(written.error()));
      {
        std::lock_guard guard(store.lock);
        store.revision_cache[std::string(domain)] = CachedRevision{rev, hash};
      }

      // Each changed write also goes to the hourly and daily tiers, stamped with this write's time
      // and named with the payload hash; tier.keep is passed with each. A generation that fails
      // only adds a note, so the result stays "ok".
      TimeStamps stamps = time_stamps(now);
      std::string hash_text = fnv64_text(hash);
      for (auto [tier, stamp] : {std::pair{hourly_tier, stamps.hour}, std::pair{daily_tier, stamps.day}}) {
        auto generation = write_generation(store.file_system, tier_folder(folder, tier), domain, stamp, hash_text, text,
                                           tier.keep);
        if (!generation.ok())
          add_note(store, "generation-fail tier=" + std::string(tier.name) + " domain=" + std::string(domain) +
                              " err=" + std::string(generation.error().description()));
      }
      result = WriteResult{true, "ok", rev};
    }
  }
  // The callback runs after the domain lock is released. It fires for "ok" and "same" results of
  // the trays domain, but not for a stale write or an error.
  if (domain == "trays" && store.after_trays_saved) store.after_trays_saved(data);
  return result;
}

base::Result<BackupStatus> data_backup_status(DataBackup& store) {
  std::filesystem::path folder = TRY(known_folder(store));
  sweep_once(store, folder);

  BackupStatus status;
  for (std::string_view domain : domains) {
    // Only this domain's write in hand is waited for, so its files are read whole and in step.
    std::lock_guard reading(domain_lock(store, domain));
    // The current file is reported whenever it reads.
    std::filesystem::path current = current_file_path(folder, domain);
    auto envelope = read_envelope(store.file_system, current);
    if (envelope.ok()) {
      status.domains.push_back(snapshot_of(domain, Candidate{current_tier, current.filename().string(), std::move(envelope).value()}));
      continue;
    }
    // A current file that exists but fails to read is noted; a missing one is not.
    if (store.file_system.exists(current))
      add_note(store, "current-invalid domain=" + std::string(domain) + " err=" + envelope.error());

    std::optional<Candidate> best = newest_valid_generation(store, folder, hourly_tier, domain);
    std::optional<Candidate> daily = newest_valid_generation(store, folder, daily_tier, domain);
    // The daily candidate replaces the hourly one only when its (rev, saved_at_ms) pair is
    // strictly greater, so ties go to hourly. For example, hourly rev 5 at 100 beats daily rev 5
    // at 90, while daily rev 6 would beat both.
    if (daily && (!best || std::tie(daily->envelope.rev, daily->envelope.saved_at_ms) >
                               std::tie(best->envelope.rev, best->envelope.saved_at_ms)))
      best = std::move(daily);
    // A domain with no readable copy is left out of the status.
    if (best) status.domains.push_back(snapshot_of(domain, *best));
  }
  // Notes are handed over and cleared, so each note is reported by one status call only.
  std::lock_guard guard(store.lock);
  status.notes = std::move(store.notes);
  store.notes.clear();
  return status;
}

namespace {

// The file data_backup_read answers from, after its checks of the names.
base::Result<std::filesystem::path> readable_snapshot_path(const DataBackup& store, std::string_view domain,
                                                           std::string_view source, std::string_view file_name) {
  // Domain, tier and name are checked before the folder, and the path is built only from a name
  // that passed is_readable_snapshot_name.
  if (!is_domain(domain)) return base::make_error(std::string(unknown_domain));
  std::optional<Tier> tier = tier_named(source);
  if (!tier || !is_readable_snapshot_name(file_name, domain, *tier)) return base::make_error(std::string(invalid_file));
  std::filesystem::path folder = TRY(known_folder(store));
  return tier_folder(folder, *tier) / std::string(file_name);
}

}  // namespace

base::Result<std::string> data_backup_read(DataBackup& store, std::string_view domain, std::string_view source,
                                            std::string_view file_name) {
  std::filesystem::path path = TRY(readable_snapshot_path(store, domain, source, file_name));
  Envelope envelope = TRY(read_envelope(store.file_system, path));
  // The envelope's own domain must match the requested one, even though the file name already
  // carries it.
  if (envelope.domain != domain) return base::make_error("domain mismatch");
  return std::move(envelope.data);
}

base::Result<std::uint64_t> data_backup_read_room(DataBackup& store, std::string_view domain, std::string_view source,
                                                  std::string_view file_name) {
  // Only the file's metadata is read. The answer is twice its size in bytes, so a 1024-byte file
  // gives 2048, and the envelope is not verified.
  std::filesystem::path path = TRY(readable_snapshot_path(store, domain, source, file_name));
  auto info = store.file_system.metadata(path);
  if (!info.ok()) return base::make_error(file_system::io_error_text("read", info.error(), file_system::IoErrorForm::description));
  return 2 * info.value().size;
}

std::optional<shell::Turns::Turn> take_write_turn(DataBackup& store, std::string_view domain) {
  // An unknown domain gets no turn; a known one takes from its own slot in write_turns.
  if (!is_domain(domain)) return std::nullopt;
  return store.write_turns[domain_index(domain)].take();
}

base::Result<std::string> data_backup_preserve(DataBackup& store, std::string_view domain, std::string_view reason,
                                                std::optional<std::string_view> raw) {
  if (!is_domain(domain)) return base::make_error(std::string(unknown_domain));
  std::filesystem::path folder = TRY(known_folder(store));
  // The domain lock keeps this copy from interleaving with a write of the same domain.
  std::lock_guard writing(domain_lock(store, domain));

  std::filesystem::path preserved = tier_folder(folder, preserved_tier);
  std::string slug = reason_slug(reason);
  // For a slug containing "pre-migration", a copy that find_preserved_copy reports is reused: its
  // name is returned and nothing is written.
  if (slug.find("pre-migration") != std::string::npos) {
    if (auto existing = find_preserved_copy(store.file_system, preserved, domain, slug)) return *existing;
  }
  std::uint64_t now = store.now_ms();
  // The name is the domain, the time stamp and the slug. data_backup_read accepts it only when the
  // stamp has 14 digits and the slug has 1 to 32 slug characters.
  std::string name = std::string(domain) + "-" + time_stamps(now).second + "-" + slug + ".json";

  std::string content;
  if (raw) {
    // Caller-given data is wrapped with rev 0 and the current time.
    content = encode_envelope(domain, 0, *raw, now, store.app_version).text;
  } else {
    std::filesystem::path current = current_file_path(folder, domain);
    TRY(read_envelope(store.file_system, current));
    // The copy keeps the current file's own bytes, rev and time; it is checked first so a
    // damaged current file is never preserved as if it were good.
    auto bytes = store.file_system.read_file(current);
    if (!bytes.ok()) return base::make_error(file_system::io_error_text("read", bytes.error(), file_system::IoErrorForm::description));
    content = std::move(bytes).value();
  }
  file_system::IoResult<void> written = file_system::write_file_atomic(store.file_system, preserved / name, content);
  if (!written.ok()) return base::make_error(write_error_text(written.error()));
  // Pruning runs only after the new copy has been written.
  prune_preserved(store.file_system, preserved, domain);
  return name;
}

// currentRev is the stored rev for "stale" and the request's rev for "same" and "ok".
shell::Json to_json(const WriteResult& result) {
  shell::Json json = shell::Json::object();
  json["written"] = result.written;
  json["reason"] = result.reason;
  json["currentRev"] = result.current_rev;
  return json;
}

shell::Json to_json(const BackupStatus& status) {
  shell::Json domains = shell::Json::array();
  for (const DomainSnapshot& snapshot : status.domains) {
    shell::Json item = shell::Json::object();
    item["domain"] = snapshot.domain;
    item["source"] = snapshot.source;
    item["fileName"] = snapshot.file_name;
    item["rev"] = snapshot.rev;
    item["savedAtMs"] = snapshot.saved_at_ms;
    item["len"] = snapshot.len;
    domains.push_back(std::move(item));
  }
  shell::Json json = shell::Json::object();
  json["domains"] = std::move(domains);
  json["notes"] = status.notes;
  return json;
}

}  // namespace data_backup
