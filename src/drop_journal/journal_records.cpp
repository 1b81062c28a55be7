#include "drop_journal/journal_records.h"

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "shell/json_value_builder.h"

namespace drop_journal {
namespace {

using shell::Json;
using base::make_error;
using base::Result;

std::string invalid_length(std::size_t size, std::string_view record, std::size_t expected) {
  return "invalid length " + std::to_string(size) + ", expected struct " + std::string(record) + " with " +
         std::to_string(expected) + " elements";
}

// The fields of one record as its reader finds them: by key in an object, by position in an array
// that holds one value per field (the last `optional_tail` fields may be left off its end).
template <std::size_t N>
class Fields {
 public:
  static Result<Fields> of(const Json& value, std::string_view record, const std::array<std::string_view, N>& names,
                           std::size_t optional_tail = 0) {
    Fields fields;
    if (value.is_array()) {
      if (value.size() > N || value.size() + optional_tail < N)
        return make_error(invalid_length(value.size(), record, N - optional_tail));
      for (std::size_t i = 0; i < value.size(); ++i) fields.values_[i] = &value[i];
      return fields;
    }
    if (!value.is_object()) return make_error(shell::describe_unexpected(value, "struct " + std::string(record)));
    // Keys named twice never come here: the command body's reader refuses them, and the file's
    // (JournalReader) refuses or leaves them out key by key.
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

using OrderedBuilder = shell::JsonValueBuilder<Json>;
using SortedBuilder = shell::JsonValueBuilder<SortedJson>;

// A kept value is built within the usual limits of depth and members; the arrays and objects of
// the whole file count against one budget, which the file's reader keeps.
const shell::JsonReadOptions kKeptValue{.max_containers = std::numeric_limits<std::size_t>::max()};

constexpr std::string_view kNumberOverflow = "number too large to read";

std::size_t index_of(std::string_view name, const std::string_view* names, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (names[i] == name) return i;
  return size;
}

bool is_known_kind(std::string_view kind) {
  return kind == kNoticeInterrupted || kind == kNoticeFailed || kind == kNoticeUnreadable;
}

enum class List { batches, entries, notices };

// What a value's first event opens.
enum class Opens { nothing, object, array };

// A list's records: their keys in writing order, how many are their own (a fault there refuses the
// record; the later ones read as absent), and how many an array may leave off its end.
struct RecordShape {
  std::string_view name;
  const std::string_view* names;
  std::size_t size;
  std::size_t own;
  std::size_t optional_tail;
};

RecordShape shape_of(List list) {
  switch (list) {
    case List::batches: return {"BatchRec", kBatchFields.data(), kBatchFields.size(), 5, 3};
    case List::entries: return {"EntryRec", kEntryFields.data(), kEntryFields.size(), 6, 2};
    case List::notices: break;
  }
  return {"NoticeRec", kNoticeFields.data(), kNoticeFields.size(), kNoticeFields.size(), 0};
}

constexpr std::size_t kEntryItem = 3;
constexpr std::size_t kEntryTrayMeta = 4;
constexpr std::size_t kFileFormat = 0;
constexpr std::size_t kFileNotices = 3;

// Reads a journal file from the JSON library's events, in one pass and without recursion. The
// file's own levels (the file, one list, one record) are frames of their own; each value of a
// record's listed key is built apart (an entry's "item" and "trayMeta" straight into their sorted
// form) and every other value is only counted. The arrays and objects of the whole file count
// against one budget.
class JournalReader {
 public:
  // `overflows`: the tokens of the numbers too large to read (see null_overflowing_numbers), each
  // a fault of the value that holds it.
  explicit JournalReader(std::vector<std::size_t> overflows = {}) : overflows_(std::move(overflows)) {}

  bool null() {
    return plain([](auto& builder) { return builder.null(); }, [] { return Json(nullptr); });
  }
  bool boolean(bool value) {
    return plain([value](auto& builder) { return builder.boolean(value); }, [value] { return Json(value); });
  }
  bool number_integer(Json::number_integer_t value) {
    return plain([value](auto& builder) { return builder.number_integer(value); }, [value] { return Json(value); });
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return plain([value](auto& builder) { return builder.number_unsigned(value); }, [value] { return Json(value); });
  }
  bool number_float(Json::number_float_t value, const std::string& text) {
    return plain([&](auto& builder) { return builder.number_float(value, text); }, [value] { return Json(value); });
  }
  bool string(std::string& value) {
    return plain([&](auto& builder) { return builder.string(value); }, [&] { return Json(value); });
  }
  bool binary(Json::binary_t&) { return refuse("not JSON text"); }

  bool start_object(std::size_t) { return open(Opens::object); }
  bool start_array(std::size_t) { return open(Opens::array); }
  bool end_object() { return close([](auto& builder) { return builder.end_object(); }); }
  bool end_array() { return close([](auto& builder) { return builder.end_array(); }); }

  bool key(std::string& name) {
    ++token_;
    if (value_) return forward([&](auto& builder) { return builder.key(name); });
    return settle(record_ ? record_key(name) : file_key(name));
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) {
    overflowed_ = shell::is_number_overflow(fault);
    return refuse(shell::reader_words(fault.what()));
  }

  // The read stopped at a number too large to read.
  bool overflowed() const { return overflowed_; }

  Result<JournalFile> result() && {
    if (error_) return make_error(*error_);
    if (!done_) return make_error("not a journal file");
    return std::move(read_);
  }

 private:
  // Where a value goes.
  enum class Slot { file, format, list, record, field, skipped };

  // A value below the file's own levels: built, or only counted when skipped or found faulty.
  struct Value {
    Slot slot = Slot::skipped;
    std::size_t field = 0;
    std::size_t depth = 0;  // its arrays and objects still open
    std::optional<OrderedBuilder> ordered = {};
    std::optional<SortedBuilder> sorted = {};
    std::optional<std::string> fault = {};
  };

  struct FileFrame {
    bool as_array = false;
    std::size_t items = 0;
    std::array<int, 4> named{};
    std::size_t field = kFileFields.size();  // the next value's; past the end: skipped
  };

  struct RecordFrame {
    RecordShape shape;
    bool as_array = false;
    std::size_t items = 0;
    std::array<int, 8> named{};
    std::size_t field = 8;
    // What the record's reader reads: the listed keys' values, by key or in order. An entry's item
    // and trayMeta stand there as null and are kept apart, sorted.
    Json fields;
    SortedJson item = nullptr;
    SortedJson tray_meta = nullptr;
    std::optional<std::string> fault = {};
  };

  bool refuse(std::string why) {
    if (!error_) error_ = std::move(why);
    return false;
  }

  bool settle(Result<void> step) { return step.ok() ? true : refuse(step.error()); }

  // Whether the token just read is a number too large to read.
  bool overflow_token() {
    const bool overflow = next_overflow_ < overflows_.size() && overflows_[next_overflow_] == token_;
    if (overflow) ++next_overflow_;
    ++token_;
    return overflow;
  }

  // Hands an event to the value's builder; a value the builder refuses is counted to its end.
  template <typename Event>
  bool forward(Event event) {
    Value& value = *value_;
    if (value.ordered && !event(*value.ordered)) fail_value(std::move(*value.ordered).result().error());
    if (value.sorted && !event(*value.sorted)) fail_value(std::move(*value.sorted).result().error());
    return true;
  }

  void fail_value(std::string why) {
    value_->ordered.reset();
    value_->sorted.reset();
    if (!value_->fault) value_->fault = std::move(why);
  }

  template <typename Forward, typename AsJson>
  bool plain(Forward forward_to, AsJson as_json) {
    const bool overflow = overflow_token();
    if (!value_) {
      auto shown = [&]() -> Result<Json> {
        if (overflow) return make_error(std::string(kNumberOverflow));
        return as_json();
      };
      if (!settle(begin(Opens::nothing, shown))) return false;
      if (!value_) return true;  // taken whole where it stood
    }
    if (overflow) fail_value(std::string(kNumberOverflow));
    else forward(forward_to);
    return value_->depth == 0 ? settle(end_value()) : true;
  }

  bool open(Opens opens) {
    if (++containers_ > shell::kJsonContainerLimit)
      return refuse("more than " + std::to_string(shell::kJsonContainerLimit) + " arrays and objects");
    const bool object = opens == Opens::object;
    if (!value_) {
      auto shown = [object]() -> Result<Json> { return object ? Json::object() : Json::array(); };
      if (!settle(begin(opens, shown))) return false;
      if (!value_) return true;  // one of the file's own levels
    }
    ++value_->depth;
    return forward([object](auto& builder) { return object ? builder.start_object() : builder.start_array(); });
  }

  template <typename Event>
  bool close(Event event) {
    if (value_) {
      forward(event);
      return --value_->depth == 0 ? settle(end_value()) : true;
    }
    if (record_) return settle(end_record());
    if (list_) {
      list_.reset();
      return true;
    }
    return settle(end_file());
  }

  Result<void> file_key(const std::string& name) {
    FileFrame& file = *file_;
    file.field = index_of(name, kFileFields.data(), kFileFields.size());
    if (file.field == kFileFields.size() || ++file.named[file.field] == 1) return {};
    if (file.field != kFileNotices) return make_error("duplicate field `" + name + "`");
    // Notices named twice lose only themselves.
    read_.notices.clear();
    read_.notices_lost = true;
    file.field = kFileFields.size();
    return {};
  }

  Result<void> record_key(const std::string& name) {
    RecordFrame& record = *record_;
    const RecordShape& shape = record.shape;
    record.field = index_of(name, shape.names, shape.size);
    if (record.field == shape.size || ++record.named[record.field] == 1) return {};
    if (record.field < shape.own) return record_fault("duplicate field `" + name + "`");
    // A later key named twice reads as absent.
    record.fields.erase(name);
    record.field = shape.size;
    return {};
  }

  // The first fault of the record being read: it refuses the file, or loses only itself when it is a notice.
  Result<void> record_fault(std::string why) {
    if (list_ != List::notices) return make_error(std::move(why));
    record_->fault = std::move(why);
    return {};
  }

  // Where the value that starts now goes, and its field.
  std::pair<Slot, std::size_t> next_slot() {
    if (!file_) return {Slot::file, 0};
    if (record_) {
      RecordFrame& record = *record_;
      const std::size_t field = record.as_array ? record.items++ : record.field;
      if (field >= record.shape.size || record.fault) return {Slot::skipped, 0};
      return {Slot::field, field};
    }
    if (list_) return {Slot::record, 0};
    const std::size_t field = file_->as_array ? file_->items++ : file_->field;
    if (field == kFileFormat) return {Slot::format, field};
    if (field < kFileFields.size()) return {Slot::list, field};
    return {Slot::skipped, 0};
  }

  // Starts the value whose first event came; `shown` makes the plain value itself, or an empty
  // array or object for one that opens, or the fault of a number too large to read.
  template <typename Show>
  Result<void> begin(Opens opens, Show shown) {
    auto [slot, field] = next_slot();
    const auto unexpected = [&](std::string_view expected) -> base::Error {
      auto value = shown();
      return make_error(value.ok() ? shell::describe_unexpected(value.value(), expected) : value.error());
    };
    switch (slot) {
      case Slot::file:
        if (opens == Opens::nothing) return unexpected("struct DropJournalFile");
        file_ = FileFrame{.as_array = opens == Opens::array};
        return {};
      case Slot::list:
        if (opens == Opens::array) {
          list_ = static_cast<List>(field - 1);
          return {};
        }
        if (field != kFileNotices) return unexpected("a sequence");
        read_.notices_lost = true;
        break;
      case Slot::record:
        if (opens != Opens::nothing) {
          const bool as_array = opens == Opens::array;
          record_ = RecordFrame{.shape = shape_of(*list_), .as_array = as_array,
                                .fields = as_array ? Json::array() : Json::object()};
          return {};
        }
        return take_record(shown());
      case Slot::format:
      case Slot::field:
        value_.emplace(Value{.slot = slot, .field = field});
        if (slot == Slot::field && list_ == List::entries && (field == kEntryItem || field == kEntryTrayMeta))
          value_->sorted.emplace(kKeptValue);
        else
          value_->ordered.emplace(kKeptValue);
        return {};
      case Slot::skipped:
        break;
    }
    value_.emplace(Value{.slot = Slot::skipped});
    return {};
  }

  Result<void> end_value() {
    Value value = std::move(*value_);
    value_.reset();
    if (value.slot == Slot::skipped) return {};
    if (value.slot == Slot::format) {
      if (value.fault) return make_error(*value.fault);
      read_.format = TRY(read_u32(TRY(std::move(*value.ordered).result())));
      return {};
    }
    RecordFrame& record = *record_;
    const std::string name(record.shape.names[value.field]);
    if (value.fault) {
      if (value.field < record.shape.own) return record_fault(*value.fault);
      // A later key that does not read is absent; in an array its place stays.
      if (record.as_array) record.fields.push_back(nullptr);
      return {};
    }
    Json kept = nullptr;
    if (value.sorted) {
      (value.field == kEntryItem ? record.item : record.tray_meta) = TRY(std::move(*value.sorted).result());
    } else {
      kept = TRY(std::move(*value.ordered).result());
    }
    if (record.as_array) record.fields.push_back(std::move(kept));
    else record.fields[name] = std::move(kept);
    return {};
  }

  Result<void> end_record() {
    RecordFrame record = std::move(*record_);
    record_.reset();
    if (record.fault) {
      read_.notices_lost = true;
      return {};
    }
    // An array past its record's fields holds only their values in `fields`.
    if (record.as_array && record.items > record.shape.size) {
      return take_record(
          make_error(invalid_length(record.items, record.shape.name, record.shape.size - record.shape.optional_tail)));
    }
    return take_record(std::move(record.fields), &record);
  }

  // Reads one record of the list being read: its fields, or its fault.
  Result<void> take_record(Result<Json> fields, RecordFrame* kept = nullptr) {
    switch (*list_) {
      case List::batches:
        read_.batches.push_back(TRY(read_batch_rec(TRY(std::move(fields)))));
        return {};
      case List::entries: {
        EntryRec entry = TRY(read_entry_rec(TRY(std::move(fields))));
        if (kept) {
          entry.item = std::move(kept->item);
          entry.tray_meta = std::move(kept->tray_meta);
        }
        read_.entries.push_back(std::move(entry));
        return {};
      }
      case List::notices:
        break;
    }
    auto notice = fields.ok() ? read_notice_rec(fields.value()) : Result<NoticeRec>(std::move(fields).take_error());
    if (!notice.ok()) read_.notices_lost = true;
    else if (is_known_kind(notice.value().kind) && notice.value().count > 0) read_.notices.push_back(std::move(notice).value());
    return {};
  }

  Result<void> end_file() {
    const FileFrame& file = *file_;
    if (file.as_array && (file.items > kFileFields.size() || file.items + 1 < kFileFields.size()))
      return make_error(invalid_length(file.items, "DropJournalFile", kFileFields.size() - 1));
    if (!file.as_array) {
      for (std::size_t i = 0; i < kFileNotices; ++i)
        if (file.named[i] == 0) return make_error("missing field `" + std::string(kFileFields[i]) + "`");
    }
    done_ = true;
    return {};
  }

  std::optional<FileFrame> file_;
  std::optional<List> list_;
  std::optional<RecordFrame> record_;
  std::optional<Value> value_;
  std::size_t containers_ = 0;
  std::vector<std::size_t> overflows_;
  std::size_t next_overflow_ = 0;
  std::size_t token_ = 0;
  JournalFile read_;
  bool done_ = false;
  bool overflowed_ = false;
  std::optional<std::string> error_;
};

struct JournalRead {
  Result<JournalFile> file;
  bool overflowed;
};

JournalRead read_journal(std::string_view bytes, std::vector<std::size_t> overflows) {
  JournalReader reader(std::move(overflows));
  try {
    Json::sax_parse(bytes.begin(), bytes.end(), &reader);
  } catch (const Json::exception& fault) {
    return {make_error(shell::reader_words(fault.what())), false};
  }
  const bool overflowed = reader.overflowed();
  return {std::move(reader).result(), overflowed};
}

}  // namespace

Result<JournalFile> parse_journal_file(std::string_view bytes) {
  auto read = read_journal(bytes, {});
  if (!read.overflowed) return std::move(read.file);
  // Read again with every number too large to read as a fault of its own value: a notice's loses
  // only the notice, an unlisted key's nothing.
  auto nulled = shell::null_overflowing_numbers(bytes);
  return std::move(read_journal(nulled.text, std::move(nulled.tokens)).file);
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
