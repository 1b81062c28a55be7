#include "shell/json.h"

#include "shell/json_value_builder.h"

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

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Strips nlohmann's "[json.exception.parse_error.101] parse error at " prefix style down to
// the reader's own words.
std::string reader_words(const std::string& what) {
  std::string text = what;
  if (auto close = text.find("] "); text.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    text = text.substr(close + 2);
  return text;
}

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

// The library's number overflow (out of range, 406).
bool is_number_overflow(const nlohmann::detail::exception& fault) { return fault.id == 406; }

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool in_number(char c) { return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Reads one number and keeps only whether the library refused it for its size.
struct OverflowCheck {
  bool overflow = false;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) {
    overflow = is_number_overflow(fault);
    return false;
  }
};

// Whether `number` may pass a double's range (about 1.8e308): its digits before the point are
// fewer than its length, so below 10^(length + exponent) it cannot. Only such numbers are read.
bool may_overflow(std::string_view number) {
  const std::size_t e = number.find_first_of("eE");
  if (e == std::string_view::npos) return number.size() > 308;
  std::size_t at = e + 1;
  const bool negative = at < number.size() && number[at] == '-';
  if (at < number.size() && (number[at] == '-' || number[at] == '+')) ++at;
  long long exponent = 0;  // capped: only whether it passes 308 matters
  for (; at < number.size() && is_digit(number[at]) && exponent < 1'000'000; ++at) exponent = exponent * 10 + (number[at] - '0');
  return static_cast<long long>(number.size()) + (negative ? -exponent : exponent) > 308;
}

// Whether the library refuses `number` for its size alone (not for its spelling).
bool overflows(std::string_view number) {
  if (!may_overflow(number)) return false;
  OverflowCheck check;
  Json::sax_parse(number.begin(), number.end(), &check);
  return check.overflow;
}

}  // namespace

NulledOverflows null_overflowing_numbers(std::string_view text) {
  NulledOverflows out{std::string(text), {}};
  std::string& copy = out.text;
  std::size_t token = 0;
  for (std::size_t i = 0; i < copy.size();) {
    const char c = copy[i];
    if (c == '"') {
      for (++i; i < copy.size() && copy[i] != '"'; ++i)
        if (copy[i] == '\\') ++i;
      ++i;
      ++token;
    } else if (c == '-' || is_digit(c)) {
      std::size_t end = i;
      while (end < copy.size() && in_number(copy[end])) ++end;
      // The shortest such number ("1e309") is longer than "null".
      if (overflows(std::string_view(copy).substr(i, end - i))) {
        copy.replace(i, end - i, "null" + std::string(end - i - 4, ' '));
        out.tokens.push_back(token);
      }
      i = end;
      ++token;
    } else if (is_lower(c)) {
      while (i < copy.size() && is_lower(copy[i])) ++i;
      ++token;
    } else {
      ++i;
    }
  }
  return out;
}

base::Result<Json> parse_json(std::string_view text, JsonReadOptions options) {
  // Only a text with a "\u" escape can hold a lone surrogate; the copy that replaces them holds as
  // much again as the text while it is read, and is charged so.
  std::string cleaned;
  if (options.replace_lone_surrogates && text.find("\\u") != std::string_view::npos) {
    cleaned = replace_lone_surrogate_escapes(text);
    text = cleaned;
    if (options.charge) TRY(options.charge(cleaned.size()));
  }
  JsonValueBuilder<Json> builder(options);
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
