/*
 * Builds and checks the snapshot files. An envelope is written by hand as a fixed-order JSON
 * object around the escaped data, and it is read back through the JSON parser, which must confirm
 * the format, the byte length and the FNV-1a 64 text before any data is returned. Generations and
 * preserved copies are known only by their file names, so each operation lists the folder and
 * parses the names; write_generation lists once to skip a duplicate and again after writing to
 * prune. sweep_temp_files walks all four tier folders and uses read_envelope to decide whether a
 * temporary file in "current" replaces its target. All file access goes through the given
 * FileSystem, and failed removals and failed folder syncs are ignored.
 */
#include "data_backup/snapshot_files.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "file_system/write_file_atomic.h"
#include "shell/json.h"
#include "shell/utf8.h"

namespace data_backup {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string read_error_text(const file_system::IoError& error) {
  return file_system::io_error_text("read", error, file_system::IoErrorForm::description);
}

// Year, month and day of a day count from 1970-01-01 in the proleptic Gregorian calendar.
struct CivilDate {
  std::uint64_t year;
  unsigned month;
  unsigned day;
};

// Counts from 0000-03-01 so that the leap day ends each year: 719468 days lie from there to
// 1970-01-01, and 146097 days make a 400-year era. Trace for day 0: z 719468, era 4, day_of_era
// 135080, year_of_era 369, day_of_year 306, month_index 10, which gives 1970-01-01.
CivilDate civil_from_days(std::uint64_t days) {
  std::uint64_t z = days + 719468;
  std::uint64_t era = z / 146097;
  std::uint64_t day_of_era = z - era * 146097;
  // The three divisions take out the leap days within the era (every 4, 100 and 400 years), so
  // dividing by 365 gives the year of the era, from 0 to 399.
  std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  std::uint64_t month_index = (5 * day_of_year + 2) / 153;
  auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
  auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
  std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

}  // namespace

bool is_domain(std::string_view text) { return std::find(domains.begin(), domains.end(), text) != domains.end(); }

// Each byte is xored in before the multiply, and the product wraps modulo 2^64; empty input
// returns the starting value unchanged.
std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// %016llx always gives 16 digits with leading zeros, so 0x1f becomes 000000000000001f; the 17th
// byte holds the terminator.
std::string fnv64_text(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

namespace {

// Appends `text` as a JSON string. Every byte but the quote, the backslash and the control
// characters is copied as it is, so the text must be valid UTF-8 (texts that arrive in JSON
// commands are). The domain texts run to megabytes, so runs of plain bytes are copied whole.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // run marks the first byte not yet copied. For a"b, the quote copies a, pushes a backslash and
  // leaves run on the quote, so the final copy adds "b and the result is "a\"b".
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up, and 0x7f, pass through unchanged, so multi-byte characters are neither
    // split nor escaped.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
      case '\\':
        // The character itself starts the next run.
        out.push_back('\\');
        run = i;
        break;
      case '\b': out.append("\\b", 2); break;
      case '\f': out.append("\\f", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\r': out.append("\\r", 2); break;
      case '\t': out.append("\\t", 2); break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escape, 6);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

}  // namespace

std::string encode_envelope_with_hash(std::string_view domain, std::uint64_t rev, std::string_view data,
                                      std::uint64_t time_ms, std::string_view version, std::uint64_t hash) {
  std::string text;
  text.reserve(data.size() + data.size() / 8 + 256);
  text += "{\"format\":" + std::to_string(envelope_format) + ",\"domain\":";
  append_json_string(text, domain);
  text += ",\"rev\":" + std::to_string(rev) + ",\"saved_at_ms\":" + std::to_string(time_ms) + ",\"app_version\":";
  append_json_string(text, version);
  text += ",\"len\":" + std::to_string(data.size()) + ",\"fnv64\":\"" + fnv64_text(hash) + "\",\"data\":";
  append_json_string(text, data);
  text += "}";
  return text;
}

EncodedEnvelope encode_envelope(std::string_view domain, std::uint64_t rev, std::string_view data,
                                std::uint64_t time_ms, std::string_view version) {
  std::uint64_t hash = fnv1a64(data);
  return {encode_envelope_with_hash(domain, rev, data, time_ms, version, hash), hash};
}

base::Result<Envelope> parse_envelope(std::string_view text) {
  auto parsed = shell::parse_json(text);
  if (!parsed.ok() || !parsed.value().is_object()) return base::make_error("parse");
  shell::Json& object = parsed.value();
  // The data is the bulk of the file: it is moved out of the parsed value, never copied.
  std::optional<std::string> data;
  if (auto found = object.find("data"); found != object.end() && found->is_string())
    data = std::move(found->get_ref<std::string&>());
  auto format = shell::read_field(object, "format", shell::read_u64);
  auto domain = shell::read_field(object, "domain", shell::read_string);
  auto rev = shell::read_field(object, "rev", shell::read_u64);
  auto saved_at_ms = shell::read_field(object, "saved_at_ms", shell::read_u64);
  auto app_version = shell::read_field(object, "app_version", shell::read_string);
  auto len = shell::read_field(object, "len", shell::read_u64);
  auto fnv64 = shell::read_field(object, "fnv64", shell::read_string);
  // Every field must read with its type before any value check runs, so a missing field, a rev
  // given as text, a negative len or a fractional format all answer "parse".
  if (!format.ok() || !domain.ok() || !rev.ok() || !saved_at_ms.ok() || !app_version.ok() || !len.ok() ||
      !fnv64.ok() || !data)
    return base::make_error("parse");
  Envelope envelope{format.value(),          std::move(domain).value(), rev.value(),
                    saved_at_ms.value(),     std::move(app_version).value(), len.value(),
                    std::move(fnv64).value(), std::move(*data)};
  if (envelope.format != envelope_format) return base::make_error("format");
  // len counts bytes: "日本" needs len 6, and a len of 2 (its character count) fails here.
  if (envelope.len != envelope.data.size()) return base::make_error("len");
  // The hash is compared as text, so an upper-case or 15-digit form of the right value still fails
  // as "checksum".
  if (envelope.fnv64 != fnv64_text(fnv1a64(envelope.data))) return base::make_error("checksum");
  return envelope;
}

base::Result<Envelope> read_envelope(file_system::FileSystem& file_system, const std::filesystem::path& path) {
  auto content = file_system.read_file(path);
  if (!content.ok()) return base::make_error(read_error_text(content.error()));
  return parse_envelope(content.value());
}

std::filesystem::path tier_folder(const std::filesystem::path& snapshot_folder, Tier tier) {
  return snapshot_folder / std::string(tier.name);
}

std::filesystem::path current_file_path(const std::filesystem::path& snapshot_folder, std::string_view domain) {
  return tier_folder(snapshot_folder, current_tier) / (std::string(domain) + ".json");
}

TimeStamps time_stamps(std::uint64_t time_ms) {
  // Integer division truncates, so 999 ms still falls on 1970-01-01 00:00:00, and every time
  // within a day maps to that day's date.
  CivilDate date = civil_from_days(time_ms / 86'400'000);
  std::uint64_t second_of_day = (time_ms / 1000) % 86'400;
  char day[32];
  std::snprintf(day, sizeof day, "%04llu%02u%02u", static_cast<unsigned long long>(date.year), date.month, date.day);
  char hour[8];
  std::snprintf(hour, sizeof hour, "%02u", static_cast<unsigned>(second_of_day / 3600));
  char minute_second[8];
  std::snprintf(minute_second, sizeof minute_second, "%02u%02u", static_cast<unsigned>(second_of_day % 3600 / 60),
                static_cast<unsigned>(second_of_day % 60));
  // For 1709633730250, day 19787 is 2024-03-05 and second_of_day 36930 gives 10, 15 and 30, so
  // hour is 2024030510, day is 20240305 and second is 20240305101530.
  return {std::string(day) + hour, day, std::string(day) + hour + minute_second};
}

std::vector<Generation> list_generations(file_system::FileSystem& file_system, const std::filesystem::path& folder,
                                         std::string_view domain) {
  std::vector<Generation> generations;
  auto names = file_system.list_dir(folder);
  if (!names.ok()) return generations;
  std::string prefix = std::string(domain) + "-";
  for (const std::string& name : names.value()) {
    if (contains(name, file_system::temp_marker) || name.size() < 5 || !ends_with(name, ".json") || !starts_with(name, prefix))
      continue;
    std::string_view rest = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 5);
    std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) continue;
    generations.push_back({std::string(rest.substr(0, dash)), std::string(rest.substr(dash + 1)), folder / name});
  }
  // Stamps are fixed-width digits, so text order is time order; equal stamps keep their listing
  // order.
  std::stable_sort(generations.begin(), generations.end(),
                   [](const Generation& a, const Generation& b) { return a.stamp < b.stamp; });
  return generations;
}

file_system::IoResult<bool> write_generation(file_system::FileSystem& file_system, const std::filesystem::path& folder, std::string_view domain,
                                std::string_view stamp, std::string_view hash_text, std::string_view envelope_text,
                                std::size_t keep) {
  std::vector<Generation> existing = list_generations(file_system, folder, domain);
  // A stamp that is already present, with any hash, means this period is done; the call then
  // answers false, not an error.
  for (const Generation& generation : existing)
    if (generation.stamp == stamp) return false;
  // Only the newest generation is compared, so data that returns to an older hash after a
  // different one is written again.
  if (!existing.empty() && existing.back().hash_text == hash_text) return false;

  std::string name = std::string(domain) + "-" + std::string(stamp) + "-" + std::string(hash_text) + ".json";
  // TRY returns the write error at once, so a failed write prunes nothing.
  TRY(file_system::write_file_atomic(file_system, folder / name, envelope_text));

  // The new file is listed too. With keep 3 and four generations, only the oldest is removed;
  // names with no hash part are not generations and are not counted.
  std::vector<Generation> after = list_generations(file_system, folder, domain);
  for (std::size_t i = 0; after.size() > keep && i < after.size() - keep; ++i)
    (void)file_system.remove_file(after[i].path);
  return true;
}

std::string reason_slug(std::string_view reason) {
  std::string slug;
  std::size_t characters = 0;
  // Counts characters, not bytes: each UTF-8 sequence moves i by its full length but adds a single
  // byte, so "ÄÖ-z" gives "---z" and the slug has at most 32 bytes.
  for (std::size_t i = 0; i < reason.size() && characters < 32; ++characters) {
    std::size_t length = shell::next_utf8(reason.substr(i)).length;
    char c = reason[i];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
      slug.push_back(c);
    else if (c >= 'A' && c <= 'Z')
      slug.push_back(static_cast<char>(c - 'A' + 'a'));
    else
      slug.push_back('-');
    i += length;
  }
  return slug.empty() ? "manual" : slug;
}

std::optional<std::string> find_preserved_copy(file_system::FileSystem& file_system, const std::filesystem::path& folder,
                                               std::string_view domain, std::string_view slug) {
  auto names = file_system.list_dir(folder);
  if (!names.ok()) return std::nullopt;
  std::string prefix = std::string(domain) + "-";
  std::string suffix = "-" + std::string(slug) + ".json";
  // Answers the bare name, not a path; the "<domain>-" prefix keeps another domain's copy with the
  // same slug from matching.
  for (const std::string& name : names.value())
    if (starts_with(name, prefix) && ends_with(name, suffix) && !contains(name, file_system::temp_marker)) return name;
  return std::nullopt;
}

void prune_preserved(file_system::FileSystem& file_system, const std::filesystem::path& folder, std::string_view domain) {
  auto names = file_system.list_dir(folder);
  if (!names.ok()) return;
  std::string prefix = std::string(domain) + "-";
  std::vector<std::string> counted;
  for (const std::string& name : names.value())
    if (starts_with(name, prefix) && ends_with(name, ".json") && !contains(name, file_system::temp_marker) &&
        !contains(name, "-pre-migration"))
      counted.push_back(name);
  // For names of the form <domain>-<second stamp>-<slug>.json, name order is oldest first; with 22
  // counted copies, the first 2 are removed.
  std::sort(counted.begin(), counted.end());
  for (std::size_t i = 0; counted.size() > preserved_tier.keep && i < counted.size() - preserved_tier.keep; ++i)
    (void)file_system.remove_file(folder / counted[i]);
}

namespace {

// Moves a complete temporary file over its target. The temporary file may never have been
// synced (the writer may have died before its sync), so it is synced before it replaces
// anything, and the folder after.
bool promote_temp_file(file_system::FileSystem& file_system, const std::filesystem::path& folder,
                       const std::filesystem::path& temp, const std::filesystem::path& target) {
  // If the sync or the rename fails, the caller removes the temporary file instead and the target
  // stays as it was.
  if (!file_system.sync_file(temp).ok()) return false;
  if (!file_system.rename(temp, target).ok()) return false;
  (void)file_system.sync_dir(folder);
  return true;
}

}  // namespace

void sweep_temp_files(file_system::FileSystem& file_system, const std::filesystem::path& snapshot_folder,
                      std::vector<std::string>& notes) {
  for (Tier tier : tiers) {
    std::filesystem::path folder = tier_folder(snapshot_folder, tier);
    auto names = file_system.list_dir(folder);
    if (!names.ok()) continue;
    for (const std::string& name : names.value()) {
      std::size_t marker = name.find(file_system::temp_marker);
      if (marker == std::string::npos) continue;
      std::filesystem::path temp = folder / name;
      // The target name is whatever precedes the marker; a name that starts with the marker has an
      // empty target and is removed.
      std::string target_name = name.substr(0, marker);
      if (tier.name == current_tier.name && !target_name.empty()) {
        std::filesystem::path target = folder / target_name;
        auto candidate = read_envelope(file_system, temp);
        if (candidate.ok()) {
          auto existing = read_envelope(file_system, target);
          // Equal revs are not newer, so a temporary file with the target's rev is removed even
          // when its data differs.
          bool newer = !existing.ok() || candidate.value().rev > existing.value().rev;
          if (newer && promote_temp_file(file_system, folder, temp, target)) {
            notes.push_back("tmp-promoted file=" + target_name + " rev=" + std::to_string(candidate.value().rev));
            continue;
          }
        }
      }
      (void)file_system.remove_file(temp);
      notes.push_back("tmp-removed dir=" + std::string(tier.name));
    }
  }
}

}  // namespace data_backup
