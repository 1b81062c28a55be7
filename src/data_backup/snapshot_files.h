#pragma once
// The snapshot files of the front end's data domains: tier folders and names, the envelope
// format with its checksum, hourly and daily generations, preserved copies and the sweep of
// temporary files left by an interrupted write. Nothing here takes a lock; the commands in
// data_backup.h serialise every change under the store's one lock.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system/file_system.h"
#include "base/result.h"

namespace data_backup {

// The three data domains, in the order status reports them.
inline constexpr std::array<std::string_view, 3> domains = {"todos", "widgets", "trays"};
bool is_domain(std::string_view text);

// One tier folder under the backup folder and how many files of a domain it keeps.
struct Tier {
  std::string_view name;
  std::size_t keep;
};
inline constexpr Tier current_tier{"current", 1};
inline constexpr Tier hourly_tier{"hourly", 24};
inline constexpr Tier daily_tier{"daily", 14};
// Copies whose name contains "-pre-migration" are kept beyond this count, for good.
inline constexpr Tier preserved_tier{"preserved", 20};
inline constexpr std::array<Tier, 4> tiers = {current_tier, hourly_tier, daily_tier, preserved_tier};

inline constexpr std::uint64_t envelope_format = 1;

// The whole content of a snapshot file.
struct Envelope {
  std::uint64_t format = envelope_format;
  std::string domain;
  std::uint64_t rev = 0;
  std::uint64_t saved_at_ms = 0;
  std::string app_version;
  std::uint64_t len = 0;
  std::string fnv64;
  std::string data;
};

// FNV-1a 64 of the bytes, and its text form: 16 lower-case hexadecimal digits.
std::uint64_t fnv1a64(std::string_view bytes);
std::string fnv64_text(std::uint64_t hash);

struct EncodedEnvelope {
  std::string text;
  std::uint64_t hash = 0;
};

// The envelope's compact JSON text, keys in their defined order, and the data's hash.
EncodedEnvelope encode_envelope(std::string_view domain, std::uint64_t rev, std::string_view data,
                                std::uint64_t time_ms, std::string_view version);
// As encode_envelope, for a caller that already hashed the data.
std::string encode_envelope_with_hash(std::string_view domain, std::uint64_t rev, std::string_view data,
                                      std::uint64_t time_ms, std::string_view version, std::uint64_t hash);

// Parses and verifies an envelope text. Errors, the first failing check deciding: "parse",
// "format", "len", "checksum".
base::Result<Envelope> parse_envelope(std::string_view text);
// Reads and verifies a snapshot file; a read failure is "read:<kind description>".
base::Result<Envelope> read_envelope(file_system::FileSystem& file_system, const std::filesystem::path& path);

std::filesystem::path tier_folder(const std::filesystem::path& snapshot_folder, Tier tier);
// "<backup folder>/current/<domain>.json"
std::filesystem::path current_file_path(const std::filesystem::path& snapshot_folder, std::string_view domain);

// UTC stamps of a time in milliseconds: YYYYMMDDHH, YYYYMMDD and YYYYMMDDHHMMSS.
struct TimeStamps {
  std::string hour;
  std::string day;
  std::string second;
};
TimeStamps time_stamps(std::uint64_t time_ms);

// One hourly or daily file of a domain.
struct Generation {
  std::string stamp;
  std::string hash_text;
  std::filesystem::path path;
};

// The domain's generations in a tier folder, oldest first; an unreadable folder has none.
std::vector<Generation> list_generations(file_system::FileSystem& file_system, const std::filesystem::path& folder,
                                         std::string_view domain);

// Writes "<domain>-<stamp>-<hash text>.json" unless the folder already holds this stamp or its
// newest generation holds the same hash, then prunes the oldest beyond `keep`. Answers whether
// it wrote.
file_system::IoResult<bool> write_generation(file_system::FileSystem& file_system, const std::filesystem::path& folder, std::string_view domain,
                                std::string_view stamp, std::string_view hash_text, std::string_view envelope_text,
                                std::size_t keep);

// The reason of a preserved copy reduced to at most 32 characters of [a-z0-9-]; "manual" when
// empty.
std::string reason_slug(std::string_view reason);

// The first preserved copy of the domain with this slug, in the folder's enumeration order.
std::optional<std::string> find_preserved_copy(file_system::FileSystem& file_system, const std::filesystem::path& folder,
                                               std::string_view domain, std::string_view slug);
// Removes the domain's oldest preserved copies beyond the keep count; migration copies are
// neither counted nor removed.
void prune_preserved(file_system::FileSystem& file_system, const std::filesystem::path& folder, std::string_view domain);

// Cleans up temporary files of interrupted writes in every tier folder. In "current" a complete
// temporary file that is newer than its target (or whose target is unreadable) replaces the
// target; every other temporary file is removed. Appends one note per file.
void sweep_temp_files(file_system::FileSystem& file_system, const std::filesystem::path& snapshot_folder,
                      std::vector<std::string>& notes);

}  // namespace data_backup
