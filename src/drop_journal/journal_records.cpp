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
    // The text reader already refused a key given twice.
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

template <typename Record, typename Reader>
Result<std::vector<Record>> read_list(const Json& value, Reader reader) {
  if (!value.is_array()) return make_error(shell::describe_unexpected(value, "a sequence"));
  std::vector<Record> records;
  records.reserve(value.size());
  for (const Json& item : value) records.push_back(TRY(reader(item)));
  return records;
}

}  // namespace

Result<BatchRec> read_batch_rec(const Json& value) {
  // "stored", "runId" and "pageId" came later: a record without them, as an array of the first five, still reads.
  auto fields = TRY(Fields<8>::of(value, "BatchRec", kBatchFields, 3));
  BatchRec batch;
  batch.batch_id = TRY(shell::read_string(*TRY(fields.required(0))));
  batch.tray_id = TRY(shell::read_string(*TRY(fields.required(1))));
  batch.planned = TRY(read_u32(*TRY(fields.required(2))));
  if (const Json* done = fields.at(3)) batch.done = TRY(read_u32(*done));
  batch.started_at = TRY(shell::read_u64(*TRY(fields.required(4))));
  if (const Json* stored = fields.at(5)) batch.stored = TRY(shell::read_string_list(*stored));
  if (const Json* run = fields.at(6)) batch.run_id = TRY(shell::read_string(*run));
  if (const Json* page = fields.at(7)) batch.page_id = TRY(shell::read_string(*page));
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
  if (const Json* run = fields.at(6)) entry.run_id = TRY(shell::read_string(*run));
  if (const Json* page = fields.at(7)) entry.page_id = TRY(shell::read_string(*page));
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

Result<JournalFile> read_journal_records(const Json& value) {
  // "notices" came later: a file without it, as an array of the first three, still reads.
  auto fields = TRY(Fields<4>::of(value, "DropJournalFile", kFileFields, 1));
  JournalFile records;
  records.format = TRY(read_u32(*TRY(fields.required(0))));
  records.batches = TRY(read_list<BatchRec>(*TRY(fields.required(1)), read_batch_rec));
  records.entries = TRY(read_list<EntryRec>(*TRY(fields.required(2)), read_entry_rec));
  if (const Json* notices = fields.at(3)) records.notices = TRY(read_list<NoticeRec>(*notices, read_notice_rec));
  return records;
}

Result<JournalFile> parse_journal_file(std::string_view bytes) {
  auto parsed = TRY(shell::parse_json(bytes));
  return read_journal_records(parsed);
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
