#include "drop_journal/journal_records.h"

#include <array>
#include <limits>

namespace drop_journal {
namespace {

using shell::Json;
using base::make_error;
using base::Result;

// The fields of one record as its reader finds them: by key in an object, by position in an array
// that holds one value per field (the last `optional_tail` fields may be left off its end).
template <std::size_t N>
class Fields {
 public:
  static Result<Fields> of(const Json& value, std::string_view record, const std::array<std::string_view, N>& names,
                           std::size_t optional_tail = 0) {
    Fields fields;
    if (value.is_array()) {
      if (value.size() > N || value.size() + optional_tail < N) {
        return make_error("invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(record) +
                          " with " + std::to_string(N - optional_tail) + " elements");
      }
      for (std::size_t i = 0; i < value.size(); ++i) fields.values_[i] = &value[i];
      return fields;
    }
    if (!value.is_object()) return make_error(shell::describe_unexpected(value, "struct " + std::string(record)));
    // Keys named twice never come here: the command body's reader refuses them, and the file's
    // (record_value) refuses or leaves them out key by key.
    for (std::size_t i = 0; i < N; ++i) {
      auto found = value.find(std::string(names[i]));
      if (found != value.end()) fields.values_[i] = &*found;
    }
    fields.names_ = names;
    return fields;
  }

  // The value of field `i`; null when an object lacks it.
  const Json* at(std::size_t i) const { return values_[i]; }

  Result<const Json*> required(std::size_t i) const {
    if (!values_[i]) return make_error("missing field `" + std::string(names_[i]) + "`");
    return values_[i];
  }

 private:
  std::array<const Json*, N> values_{};
  std::array<std::string_view, N> names_{};
};

Result<std::uint32_t> read_u32(const Json& value) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return make_error("invalid value: integer `" + value.dump() + "`, expected u32");
  auto read = shell::read_u64(value);
  if (!read.ok()) return make_error(shell::describe_unexpected(value, "u32"));
  return static_cast<std::uint32_t>(read.value());
}

SortedJson sorted(const Json& value) { return SortedJson(value); }

constexpr std::array<std::string_view, 8> kBatchFields = {"batchId",   "trayId", "planned", "done",
                                                          "startedAt", "stored", "runId",   "pageId"};
constexpr std::array<std::string_view, 8> kEntryFields = {"itemId",   "trayId",    "batchId", "item",
                                                          "trayMeta", "createdAt", "runId",   "pageId"};
constexpr std::array<std::string_view, 3> kNoticeFields = {"noticeId", "kind", "count"};
constexpr std::array<std::string_view, 4> kFileFields = {"format", "batches", "entries", "notices"};

}  // namespace

Result<BatchRec> read_batch_rec(const Json& value) {
  // "stored", "runId" and "pageId" came later: a record without them, as an array of the first five, still reads.
  // None of them is one of the record's own keys, so a faulty one reads as absent: the batch still
  // settles (as an earlier run's), only its files stored ahead are not cleaned up.
  auto fields = TRY(Fields<8>::of(value, "BatchRec", kBatchFields, 3));
  BatchRec batch;
  batch.batch_id = TRY(shell::read_string(*TRY(fields.required(0))));
  batch.tray_id = TRY(shell::read_string(*TRY(fields.required(1))));
  batch.planned = TRY(read_u32(*TRY(fields.required(2))));
  if (const Json* done = fields.at(3)) batch.done = TRY(read_u32(*done));
  batch.started_at = TRY(shell::read_u64(*TRY(fields.required(4))));
  if (const Json* stored = fields.at(5)) batch.stored = shell::read_string_list(*stored).value_or({});
  if (const Json* run = fields.at(6)) batch.run_id = shell::read_string(*run).value_or({});
  if (const Json* page = fields.at(7)) batch.page_id = shell::read_string(*page).value_or({});
  return batch;
}

Result<EntryRec> read_entry_rec(const Json& value) {
  auto fields = TRY(Fields<8>::of(value, "EntryRec", kEntryFields, 2));
  EntryRec entry;
  entry.item_id = TRY(shell::read_string(*TRY(fields.required(0))));
  entry.tray_id = TRY(shell::read_string(*TRY(fields.required(1))));
  entry.batch_id = TRY(shell::read_string(*TRY(fields.required(2))));
  entry.item = sorted(*TRY(fields.required(3)));
  if (const Json* meta = fields.at(4)) entry.tray_meta = sorted(*meta);
  entry.created_at = TRY(shell::read_u64(*TRY(fields.required(5))));
  if (const Json* run = fields.at(6)) entry.run_id = shell::read_string(*run).value_or({});
  if (const Json* page = fields.at(7)) entry.page_id = shell::read_string(*page).value_or({});
  return entry;
}

Result<NoticeRec> read_notice_rec(const Json& value) {
  auto fields = TRY(Fields<3>::of(value, "NoticeRec", kNoticeFields));
  NoticeRec notice;
  notice.notice_id = TRY(shell::read_string(*TRY(fields.required(0))));
  notice.kind = TRY(shell::read_string(*TRY(fields.required(1))));
  notice.count = TRY(read_u32(*TRY(fields.required(2))));
  return notice;
}

namespace {

// One member of a JSON object or array as its text.
struct MemberText {
  bool in_object = false;
  std::string_view key;  // as written, quotes and escapes included; empty for an item of an array
  std::string_view value;
};

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool holds_array(std::string_view text) {
  text = trimmed(text);
  return !text.empty() && text.front() == '[';
}

// Calls `member` with each member of the object or array that `text` holds, stopping at its first
// error. `text` must be valid JSON: one pass with a count of the depth, no recursion. Answers
// false when `text` holds no object or array.
template <typename Member>
Result<bool> for_each_member(std::string_view text, Member member) {
  text = trimmed(text);
  if (text.empty() || (text.front() != '{' && text.front() != '[')) return false;
  MemberText piece{.in_object = text.front() == '{', .key = {}, .value = {}};
  std::size_t start = std::string_view::npos;  // where the key or value being read began
  std::size_t depth = 0;                       // of the containers inside the value being read
  bool in_string = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (is_blank(c)) continue;
    const bool closes = c == '}' || c == ']';
    if (depth == 0 && (c == ',' || closes)) {
      if (start != std::string_view::npos) {
        piece.value = trimmed(text.substr(start, i - start));
        TRY(member(std::as_const(piece)));
      }
      if (closes) break;
      start = std::string_view::npos;
      continue;
    }
    if (depth == 0 && c == ':') {
      piece.key = trimmed(text.substr(start, i - start));
      start = std::string_view::npos;
      continue;
    }
    if (start == std::string_view::npos) start = i;
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') ++depth;
    else if (closes) --depth;
  }
  return true;
}

template <std::size_t N>
std::size_t index_of(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return N;
}

// The JSON value of one record's text, for the record readers, each member of an object read on
// its own: a key not listed is ignored, even named twice or holding a repeated key; one of the
// first `own` listed keys named twice refuses the record, as any fault of its value does; a later
// listed key (one this program added) named twice or unreadable is left out.
template <std::size_t N>
Result<Json> record_value(std::string_view text, const std::array<std::string_view, N>& names, std::size_t own) {
  text = trimmed(text);
  if (text.empty() || text.front() != '{') return shell::parse_json(text);
  Json record = Json::object();
  std::array<int, N> named{};
  TRY(for_each_member(text, [&](const MemberText& member) -> Result<void> {
    const std::size_t i = index_of(TRY(shell::read_string(TRY(shell::parse_json(member.key)))), names);
    if (i == N) return {};
    const std::string name(names[i]);
    if (++named[i] > 1) {
      if (i < own) return make_error("duplicate field `" + name + "`");
      record.erase(name);
      return {};
    }
    auto value = shell::parse_json(member.value);
    if (value.ok()) record[name] = std::move(value).value();
    else if (i < own) return std::move(value).take_error();
    return {};
  }));
  return record;
}

// The records of a list's text, each read with `reader`; the first fault refuses the list.
template <typename Record, std::size_t N, typename Reader>
Result<std::vector<Record>> read_records(std::string_view text, const std::array<std::string_view, N>& names,
                                        std::size_t own, Reader reader) {
  if (!holds_array(text)) return make_error(shell::describe_unexpected(TRY(shell::parse_json(text)), "a sequence"));
  std::vector<Record> records;
  TRY(for_each_member(text, [&](const MemberText& member) -> Result<void> {
    records.push_back(TRY(reader(TRY(record_value(member.value, names, own)))));
    return {};
  }));
  return records;
}

bool is_known_kind(std::string_view kind) {
  return kind == kNoticeInterrupted || kind == kNoticeFailed || kind == kNoticeUnreadable;
}

// The notices of their list's text. Each loses only itself: a list that is no list, or a notice
// that does not read, is left out and counted as lost; one of a kind the panel cannot tell, or
// that counts nothing, is left out as nothing to tell.
std::vector<NoticeRec> read_notices(std::string_view text, bool& lost) {
  std::vector<NoticeRec> notices;
  if (!holds_array(text)) {
    lost = true;
    return notices;
  }
  (void)for_each_member(text, [&](const MemberText& member) -> Result<void> {
    auto notice = record_value(member.value, kNoticeFields, kNoticeFields.size());
    auto read = notice.ok() ? read_notice_rec(notice.value()) : std::move(notice).take_error();
    if (!read.ok()) lost = true;
    else if (is_known_kind(read.value().kind) && read.value().count > 0) notices.push_back(std::move(read).value());
    return {};
  });
  return notices;
}

}  // namespace

Result<JournalFile> parse_journal_file(std::string_view bytes) {
  // Checked whole first: the keys are then read one by one from their texts.
  if (!Json::accept(bytes.begin(), bytes.end())) {
    TRY(shell::parse_json(bytes));  // the reader's words for the fault
    return make_error("not a journal file");
  }
  // The file's own keys as their texts; "notices" came later: a file without it, as an array of
  // the first three, still reads.
  std::array<std::string_view, 4> texts;
  std::array<int, 4> named{};
  bool notices_lost = false;
  std::size_t items = 0;
  const bool as_array = holds_array(bytes);
  auto is_record = TRY(for_each_member(bytes, [&](const MemberText& member) -> Result<void> {
    std::size_t i = member.in_object ? index_of(TRY(shell::read_string(TRY(shell::parse_json(member.key)))), kFileFields)
                                     : items++;
    if (i >= kFileFields.size()) return {};
    if (++named[i] > 1) {
      // A repeated "notices" loses only the notices.
      if (i == 3) notices_lost = true;
      else return make_error("duplicate field `" + std::string(kFileFields[i]) + "`");
    }
    texts[i] = member.value;
    return {};
  }));
  if (!is_record) return make_error(shell::describe_unexpected(TRY(shell::parse_json(bytes)), "struct DropJournalFile"));
  if (as_array && (items > kFileFields.size() || items < kFileFields.size() - 1))
    return make_error("invalid length " + std::to_string(items) + ", expected struct DropJournalFile with 3 elements");
  for (std::size_t i = 0; i < 3; ++i)
    if (named[i] == 0) return make_error("missing field `" + std::string(kFileFields[i]) + "`");
  JournalFile records;
  records.format = TRY(read_u32(TRY(shell::parse_json(texts[0]))));
  records.batches = TRY(read_records<BatchRec>(texts[1], kBatchFields, 5, read_batch_rec));
  records.entries = TRY(read_records<EntryRec>(texts[2], kEntryFields, 6, read_entry_rec));
  if (named[3] == 1) records.notices = read_notices(texts[3], notices_lost);
  records.notices_lost = notices_lost;
  return records;
}

Json to_json(const BatchRec& batch) {
  Json out = Json::object();
  out["batchId"] = batch.batch_id;
  out["trayId"] = batch.tray_id;
  out["planned"] = batch.planned;
  out["done"] = batch.done;
  out["startedAt"] = batch.started_at;
  if (!batch.stored.empty()) out["stored"] = batch.stored;
  if (!batch.run_id.empty()) out["runId"] = batch.run_id;
  if (!batch.page_id.empty()) out["pageId"] = batch.page_id;
  return out;
}

Json to_json(const EntryRec& entry) {
  Json out = Json::object();
  out["itemId"] = entry.item_id;
  out["trayId"] = entry.tray_id;
  out["batchId"] = entry.batch_id;
  // Converted into an insertion-ordered value, the sorted keys stay sorted.
  out["item"] = Json(entry.item);
  out["trayMeta"] = Json(entry.tray_meta);
  out["createdAt"] = entry.created_at;
  if (!entry.run_id.empty()) out["runId"] = entry.run_id;
  if (!entry.page_id.empty()) out["pageId"] = entry.page_id;
  return out;
}

Json to_json(const NoticeRec& notice) {
  Json out = Json::object();
  out["noticeId"] = notice.notice_id;
  out["kind"] = notice.kind;
  out["count"] = notice.count;
  return out;
}

namespace {

template <typename Record>
Json list_json(const std::vector<Record>& records) {
  Json out = Json::array();
  for (const auto& record : records) out.push_back(to_json(record));
  return out;
}

}  // namespace

Json notices_json(const std::vector<NoticeRec>& notices) { return list_json(notices); }

std::string journal_file_text(const JournalFile& records) {
  Json out = Json::object();
  out["format"] = records.format;
  out["batches"] = list_json(records.batches);
  out["entries"] = list_json(records.entries);
  if (!records.notices.empty()) out["notices"] = list_json(records.notices);
  return shell::to_json_text(out);
}

Json journal_snapshot_json(const JournalFile& records, bool unreadable) {
  Json out = Json::object();
  out["entries"] = list_json(records.entries);
  out["batches"] = list_json(records.batches);
  out["unreadable"] = unreadable;
  return out;
}

}  // namespace drop_journal
