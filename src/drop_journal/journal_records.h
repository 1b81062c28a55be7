#pragma once
// The drop journal's records and its file, read strictly and written exactly.
//
// Reading, the same for the file and for command arguments: a record is a JSON object (keys not
// listed are ignored; a listed key twice, a missing required key or a value of the wrong type or
// range refuses the whole value, but the keys this program added later read as absent when they
// do not read) or a JSON array of exactly its fields' values in writing order.
// "item" and "trayMeta" take any JSON value; they are kept with the keys of every object inside
// them in byte order. Writing: no white space, keys in the orders below.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/json.h"
#include "base/result.h"

namespace drop_journal {

// A JSON value whose objects keep their keys in byte order.
using SortedJson = nlohmann::json;

// One drop of files onto one tray: {"batchId", "trayId", "planned", "done", "startedAt", "stored", "runId", "pageId"}.
struct BatchRec {
  std::string batch_id;
  std::string tray_id;
  std::uint32_t planned = 0;
  std::uint32_t done = 0;  // 0 when absent on reading
  std::uint64_t started_at = 0;
  // Names of files the store took in for this batch ahead of their entries; a name leaves when
  // its entry is added. Written only when not empty, so a journal without it reads as before.
  std::vector<std::string> stored = {};
  // The program run that began the batch; empty (an earlier run) when a file written before runs
  // were recorded lacks it. Written only when known.
  std::string run_id = {};
  // The page that runs the drop ("<window label>:<page serial>"), stamped by the shell; the drop is
  // live while that page is. Written only when known.
  std::string page_id = {};

  bool operator==(const BatchRec&) const = default;
};

// One stored file and its tray item: {"itemId", "trayId", "batchId", "item", "trayMeta", "createdAt", "runId", "pageId"}.
struct EntryRec {
  std::string item_id;
  std::string tray_id;
  std::string batch_id;
  SortedJson item;
  SortedJson tray_meta;  // null when absent on reading
  std::uint64_t created_at = 0;
  std::string run_id = {};   // as a batch's
  std::string page_id = {};  // as a batch's

  bool operator==(const EntryRec&) const = default;
};

// What a settle of work whose page had gone found and the user has not been shown yet:
// {"noticeId", "kind", "count"}. Kinds: "interrupted" (files of a drop never added), "failed"
// (entries that could not be put back), "unreadable" (a journal file set aside).
struct NoticeRec {
  std::string notice_id;
  std::string kind;
  std::uint32_t count = 0;

  bool operator==(const NoticeRec&) const = default;
};

inline constexpr std::string_view kNoticeInterrupted = "interrupted";
inline constexpr std::string_view kNoticeFailed = "failed";
inline constexpr std::string_view kNoticeUnreadable = "unreadable";

// The journal file: what the journal holds. "notices" came later: written last and only when not
// empty, so an older program reads the file as before, and a file without it reads as none.
struct JournalFile {
  std::uint32_t format = 1;
  std::vector<BatchRec> batches;
  std::vector<EntryRec> entries;
  std::vector<NoticeRec> notices = {};
  // The file held notices that could not be read (never written): the load keeps an "unreadable"
  // notice in their place.
  bool notices_lost = false;
};

// Each answers the reader's description of the first fault ("missing field `trayId`", ...).
base::Result<BatchRec> read_batch_rec(const shell::Json& value);
base::Result<EntryRec> read_entry_rec(const shell::Json& value);
base::Result<NoticeRec> read_notice_rec(const shell::Json& value);
// Parses the bytes of a journal file (after a byte-order mark, if any), in one pass linear in their
// length, reading the records as their values come. A fault of "format", "batches" or "entries" (a
// listed key of a record named twice, missing or of the wrong type) refuses the file, and so do more
// than kJsonContainerLimit arrays and objects in the whole file, wherever they are. The notices lose
// only themselves (`notices_lost`); a notice of a kind the panel cannot tell is left out. A record's
// "stored", "runId" or "pageId" that does not read is left out; any other key is ignored. A number
// too large for a double is a value that does not read.
base::Result<JournalFile> parse_journal_file(std::string_view bytes);

shell::Json to_json(const BatchRec& batch);
shell::Json to_json(const EntryRec& entry);
shell::Json to_json(const NoticeRec& notice);
// The notices as the page reads them: an array of {"noticeId", "kind", "count"}.
shell::Json notices_json(const std::vector<NoticeRec>& notices);
// The journal file's bytes: {"format","batches","entries","notices"?} without white space.
std::string journal_file_text(const JournalFile& records);
// The snapshot answer: {"entries", "batches", "unreadable"}.
shell::Json journal_snapshot_json(const JournalFile& records, bool unreadable);

}  // namespace drop_journal
