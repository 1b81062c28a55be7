#include "shell/json.h"

#include <set>
#include <stdexcept>

namespace shell {
namespace {

// Thrown from the reader's callback to end the parse; caught in parse_json.
struct RefusedText : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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

Result<Json> parse_json(std::string_view text, JsonReadOptions options) {
  std::string cleaned;
  if (options.replace_lone_surrogates) {
    cleaned = replace_lone_surrogate_escapes(text);
    text = cleaned;
  }
  std::vector<std::set<std::string>> seen_keys;
  int depth = 0;
  Json::parser_callback_t callback = [&seen_keys, &depth, &options](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (++depth > options.max_depth)
          throw RefusedText("nesting deeper than " + std::to_string(options.max_depth) + " levels");
        if (event == Json::parse_event_t::object_start && options.refuse_duplicate_keys) seen_keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        --depth;
        if (event == Json::parse_event_t::object_end && options.refuse_duplicate_keys && !seen_keys.empty())
          seen_keys.pop_back();
        break;
      case Json::parse_event_t::key:
        if (options.refuse_duplicate_keys && !seen_keys.empty() &&
            !seen_keys.back().insert(parsed.get<std::string>()).second)
          throw RefusedText("duplicate field `" + parsed.get<std::string>() + "`");
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), callback);
  } catch (const RefusedText& e) {
    return make_error(e.what());
  } catch (const Json::exception& e) {
    return make_error(reader_words(e.what()));
  }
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

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return make_error(describe_unexpected(value, "a string"));
  return value.get<std::string>();
}

Result<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return make_error(describe_unexpected(value, "a boolean"));
  return value.get<bool>();
}

Result<std::uint64_t> read_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return make_error(describe_unexpected(value, "u64"));
}

Result<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  if (value.is_number_unsigned()) return make_error("invalid value: integer `" + value.dump() + "`, expected i64");
  return make_error(describe_unexpected(value, "i64"));
}

Result<std::vector<std::string>> read_string_list(const Json& value) {
  if (!value.is_array()) return make_error(describe_unexpected(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return make_error(describe_unexpected(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::optional<std::string>> read_optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return make_error(describe_unexpected(value, "a string"));
  return std::optional<std::string>(value.get<std::string>());
}

Result<std::optional<std::uint64_t>> read_optional_u64(const Json& value) {
  if (value.is_null()) return std::optional<std::uint64_t>{};
  auto number = read_u64(value);
  if (!number.ok()) return std::move(number).take_error();
  return std::optional<std::uint64_t>(number.value());
}

}  // namespace shell
