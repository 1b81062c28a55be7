#include "shell/json.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace shell {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads the code unit of a "\uXXXX" escape starting at text[i] (the backslash), if there is one.
std::optional<unsigned> escape_unit_at(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (!is_hex(text[k])) return std::nullopt;
  return static_cast<unsigned>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
}

// Strips nlohmann's "[json.exception.parse_error.101] parse error at " prefix style down to
// the reader's own words.
std::string reader_words(const std::string& what) {
  std::string text = what;
  if (auto close = text.find("] "); text.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    text = text.substr(close + 2);
  return text;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    auto unit = escape_unit_at(text, i);
    if (!unit) {  // another escape: copy it whole so "\\u" is not misread
      out.push_back(c);
      if (i + 1 < text.size()) out.push_back(text[++i]);
      continue;
    }
    bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    if (high) {
      auto next = escape_unit_at(text, i + 6);
      if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
    }
    if (high || low) {
      out.append("\\uFFFD");
    } else {
      out.append(text.substr(i, 6));
    }
    i += 5;
  }
  return out;
}

namespace {

// What a value holds in memory once read (libstdc++, 64 bits), as JsonReadOptions::charge is told:
// every value takes its 16 bytes in its array (and as much again of the vector's spare room while
// it grows; once it closes, only the room its vector keeps), or a member's key and value in its
// object (likewise; a closed object keeps one place a member); an array or object keeps its
// vector in a heap block of its own, a string its std::string, and a text longer than the 15
// characters kept in place a block for its characters.
constexpr std::size_t kHeapBlockOverhead = 16;  // the allocator's header and rounding
constexpr std::size_t kItemBytes = 2 * sizeof(Json);
constexpr std::size_t kMemberBytes = 2 * sizeof(std::pair<std::string, Json>);
constexpr std::size_t kContainerBytes = sizeof(std::vector<Json>) + kHeapBlockOverhead;
constexpr std::size_t kStringBytes = sizeof(std::string) + kHeapBlockOverhead;

std::size_t characters_bytes(const std::string& text) {
  return text.size() > 15 ? text.size() + 1 + kHeapBlockOverhead : 0;
}

// Builds the value from the reader's events. Members and items collect in plain vectors and
// become an object or array when it closes, so every value is moved, never searched for or
// copied: the ordered map's own insertion scans the keys it holds, which makes a text of n keys
// cost n² steps. Repeated keys are found by sorting the closed object's keys.
class ValueBuilder {
 public:
  explicit ValueBuilder(const JsonReadOptions& options) : options_(options) {}

  bool null() { return plain(Json(nullptr), 0); }
  bool boolean(bool value) { return plain(Json(value), 0); }
  bool number_integer(Json::number_integer_t value) { return plain(Json(value), 0); }
  bool number_unsigned(Json::number_unsigned_t value) { return plain(Json(value), 0); }
  bool number_float(Json::number_float_t value, const std::string&) { return plain(Json(value), 0); }
  bool string(std::string& value) {
    std::size_t bytes = kStringBytes + characters_bytes(value);
    return plain(Json(std::move(value)), bytes);
  }
  bool binary(Json::binary_t& value) {
    std::size_t bytes = kStringBytes + value.size();
    return plain(Json::binary(std::move(value)), bytes);
  }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }

  bool key(std::string& value) {
    Frame& frame = frames_.back();
    if (frame.members.size() >= options_.max_members)
      return refuse("an object has more than " + std::to_string(options_.max_members) + " members");
    std::size_t bytes = kMemberBytes + characters_bytes(value);
    frame.members.emplace_back(std::move(value), Json());
    return hold(bytes);
  }

  bool end_object() {
    Frame& frame = frames_.back();
    std::vector<bool> dropped;
    if (!settle_repeated_keys(frame.members, dropped)) return false;
    Json object(Json::value_t::object);
    auto& map = object.get_ref<Json::object_t&>();
    map.reserve(frame.members.size());
    for (std::size_t i = 0; i < frame.members.size(); ++i) {
      if (!dropped.empty() && dropped[i]) continue;
      map.Container::emplace_back(std::move(frame.members[i].first), std::move(frame.members[i].second));
    }
    // The members' growing vector goes; the object keeps one place for each.
    std::size_t kept = map.capacity() * sizeof(Json::object_t::value_type);
    let_go(frame.members.size() * kMemberBytes - std::min(frame.members.size() * kMemberBytes, kept));
    return close(std::move(object));
  }

  bool end_array() {
    Json array(Json::value_t::array);
    auto& items = array.get_ref<Json::array_t&>();
    items = std::move(frames_.back().items);
    // The array keeps the vector as it grew: its spare room beyond the items stays, the rest of
    // what was charged for it goes.
    let_go(items.size() * kItemBytes - std::min(items.size() * kItemBytes, items.capacity() * sizeof(Json)));
    return close(std::move(array));
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (!error_) error_ = reader_words(error.what());
    return false;
  }

  base::Result<Json> result() && {
    if (!error_) charge_held();
    if (error_) return base::make_error(*error_);
    if (charged_ > held_ && options_.release) options_.release(charged_ - held_);
    return std::move(root_);
  }

 private:
  struct Frame {
    bool object = false;
    std::vector<std::pair<std::string, Json>> members;
    std::vector<Json> items;
  };

  bool refuse(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool open(bool object) {
    if (frames_.size() >= static_cast<std::size_t>(std::max(options_.max_depth, 0)))
      return refuse("nesting deeper than " + std::to_string(options_.max_depth) + " levels");
    if (++containers_ > options_.max_containers)
      return refuse("more than " + std::to_string(options_.max_containers) + " arrays and objects");
    std::size_t bytes = kContainerBytes + place_bytes();
    frames_.push_back(Frame{object, {}, {}});
    return hold(bytes);
  }

  bool plain(Json value, std::size_t bytes) {
    if (++values_ > options_.max_values)
      return refuse("more than " + std::to_string(options_.max_values) + " plain values");
    bytes += place_bytes();
    return take(std::move(value)) && hold(bytes);
  }

  // What the place of the next value costs: an item of an array (a member's place came with its
  // key), or the root.
  std::size_t place_bytes() const {
    if (frames_.empty()) return sizeof(Json);
    return frames_.back().object ? 0 : kItemBytes;
  }

  // Counts `bytes` more held, telling the charge each time kJsonChargeStep more have gathered.
  bool hold(std::size_t bytes) {
    held_ += bytes;
    if (held_ <= charged_ || held_ - charged_ < kJsonChargeStep) return true;
    return charge_held();
  }

  // Counts `bytes` fewer held: room charged while a container grew that it no longer takes once
  // closed. Told to the release once the read ends.
  void let_go(std::size_t bytes) { held_ -= std::min(bytes, held_); }

  bool charge_held() {
    if (!options_.charge || held_ <= charged_) return true;
    auto charged = options_.charge(held_ - charged_);
    if (!charged.ok()) return refuse(charged.error());
    charged_ = held_;
    return true;
  }

  bool close(Json value) {
    frames_.pop_back();
    return take(std::move(value));
  }

  // Puts a finished value where it belongs: the member whose key came last, the next item, or
  // the root.
  bool take(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (frames_.back().object) {
      frames_.back().members.back().second = std::move(value);
    } else {
      frames_.back().items.push_back(std::move(value));
    }
    return true;
  }

  // Finds keys named twice. Refused: the key whose second naming comes first in the text.
  // Taken: the last value counts, in the place where the key was first named (as a map
  // assignment would leave it).
  bool settle_repeated_keys(std::vector<std::pair<std::string, Json>>& members, std::vector<bool>& dropped) {
    if (members.size() < 2) return true;
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&members](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    std::optional<std::size_t> first_repeat;
    for (std::size_t at = 0; at + 1 < order.size();) {
      std::size_t end = at + 1;
      while (end < order.size() && members[order[end]].first == members[order[at]].first) ++end;
      if (end - at > 1) {
        if (!first_repeat || order[at + 1] < *first_repeat) first_repeat = order[at + 1];
        if (!options_.refuse_duplicate_keys) {
          members[order[at]].second = std::move(members[order[end - 1]].second);
          dropped.resize(members.size());
          for (std::size_t k = at + 1; k < end; ++k) dropped[order[k]] = true;
        }
      }
      at = end;
    }
    if (first_repeat && options_.refuse_duplicate_keys)
      return refuse("duplicate field `" + members[*first_repeat].first + "`");
    return true;
  }

  const JsonReadOptions& options_;
  std::vector<Frame> frames_;
  std::size_t containers_ = 0;
  std::size_t values_ = 0;
  std::size_t held_ = 0;     // bytes the value read so far holds
  std::size_t charged_ = 0;  // of them, told to the charge
  Json root_;
  std::optional<std::string> error_;
};

}  // namespace

base::Result<Json> parse_json(std::string_view text, JsonReadOptions options) {
  // Only a text with a "\u" escape can hold a lone surrogate; the copy that replaces them holds as
  // much again as the text while it is read, and is charged so.
  std::string cleaned;
  if (options.replace_lone_surrogates && text.find("\\u") != std::string_view::npos) {
    cleaned = replace_lone_surrogate_escapes(text);
    text = cleaned;
    if (options.charge) TRY(options.charge(cleaned.size()));
  }
  ValueBuilder builder(options);
  try {
    Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Json::exception& e) {
    return base::make_error(reader_words(e.what()));
  }
  auto value = std::move(builder).result();
  // The copy goes with the read.
  if (value.ok() && !cleaned.empty() && options.charge && options.release) options.release(cleaned.size());
  return value;
}

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string describe_unexpected(const Json& value, std::string_view expected) {
  std::string what;
  std::string kind = "invalid type: ";
  switch (value.type()) {
    case Json::value_t::null: what = "null"; break;
    case Json::value_t::boolean: what = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`"; break;
    case Json::value_t::string: what = "string " + quoted(value.get<std::string>()); break;
    case Json::value_t::number_unsigned: what = "integer `" + value.dump() + "`"; break;
    case Json::value_t::number_integer:
      what = "integer `" + value.dump() + "`";
      // An integer that does not fit the expected integer type is a wrong value, not a wrong type.
      if (expected == "u64" || expected == "u32" || expected == "i64") kind = "invalid value: ";
      break;
    case Json::value_t::number_float: what = "floating point `" + value.dump() + "`"; break;
    case Json::value_t::array: what = "sequence"; break;
    case Json::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return kind + what + ", expected " + std::string(expected);
}

base::Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return base::make_error(describe_unexpected(value, "a string"));
  return value.get<std::string>();
}

base::Result<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return base::make_error(describe_unexpected(value, "a boolean"));
  return value.get<bool>();
}

base::Result<std::uint64_t> read_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return base::make_error(describe_unexpected(value, "u64"));
}

base::Result<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  if (value.is_number_unsigned()) return base::make_error("invalid value: integer `" + value.dump() + "`, expected i64");
  return base::make_error(describe_unexpected(value, "i64"));
}

base::Result<std::vector<std::string>> read_string_list(const Json& value) {
  if (!value.is_array()) return base::make_error(describe_unexpected(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return base::make_error(describe_unexpected(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

base::Result<std::optional<std::string>> read_optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return base::make_error(describe_unexpected(value, "a string"));
  return std::optional<std::string>(value.get<std::string>());
}

base::Result<std::optional<std::uint64_t>> read_optional_u64(const Json& value) {
  if (value.is_null()) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>(TRY(read_u64(value)));
}

}  // namespace shell
