#pragma once
// JSON helpers used everywhere: strict reading and insertion-ordered writing.
//
// `Json` keeps object fields in insertion order, so a record written field by field keeps the
// order its definition gives. Finding a key scans the object's members: callers look up a fixed
// handful of keys, and a read object holds at most kJsonMemberLimit members. Reading is strict
// where a value must be read once: a repeated key in any object refuses the whole text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace shell {

using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects a text may have. Copying, comparing and writing a
// value recurse once per level, so a deeper text is refused while it is read.
inline constexpr int kJsonDepthLimit = 512;

// The most members one object may have. Our pages' arguments and our own files have a few dozen
// at most; the cap keeps a hostile text from building millions of map entries in one object.
inline constexpr std::size_t kJsonMemberLimit = 10'000;

// The most arrays and objects one text may hold. Each costs a few allocations once read (a text of
// "[[[...]]]" chains holds 25 times its length in memory); our largest texts hold some 130,000.
inline constexpr std::size_t kJsonContainerLimit = 1'000'000;

// The most strings, numbers, booleans and nulls one command body may hold. Each costs at least 16
// bytes once read, however short its text ("0," is two bytes); our pages' largest bodies hold a few
// hundred thousand. Our own files are not capped so: they are bounded by their length, and a file
// we wrote must always read back.
inline constexpr std::size_t kJsonValueLimit = 1'000'000;

// How often a read tells JsonReadOptions::charge what it holds: every time this many more bytes.
inline constexpr std::size_t kJsonChargeStep = 64 * 1024;

struct JsonReadOptions {
  // Refuse a text in which any object names the same key twice.
  bool refuse_duplicate_keys = true;
  // Take a "\uD800"-style escape that is not part of a surrogate pair as U+FFFD instead of
  // refusing the text (for diagnostic lines that may carry a cut string).
  bool replace_lone_surrogates = false;
  // Refuse a text whose arrays and objects nest deeper than this.
  int max_depth = kJsonDepthLimit;
  // Refuse a text in which any object has more members than this.
  std::size_t max_members = kJsonMemberLimit;
  // Refuse a text with more arrays and objects than this, all levels together.
  std::size_t max_containers = kJsonContainerLimit;
  // Refuse a text with more strings, numbers, booleans and nulls than this, all levels together
  // (command bodies: kJsonValueLimit).
  std::size_t max_values = std::numeric_limits<std::size_t>::max();
  // Told how many more bytes of memory the value being read holds, as it grows (kJsonChargeStep at
  // a time, and the rest once it is read): what the value costs, not what its text costs. An error
  // stops the read, and is its answer.
  std::function<base::Result<void>(std::size_t more)> charge = nullptr;
  // Told, once the value is read, how many of the bytes told to the charge it no longer holds (the
  // copy that replaced lone surrogates, the spare room of the vectors its containers grew in).
  std::function<void(std::size_t fewer)> release = nullptr;
};

// Parses `text` as one JSON value. On failure the error is the reader's description of the fault
// ("duplicate key `rev` at line 1 column 17", "expected value at line 1 column 1", ...); a text
// nested deeper than kJsonDepthLimit answers "nesting deeper than 512 levels", one with an object of
// more than kJsonMemberLimit members "an object has more than 10000 members", one with more than
// kJsonContainerLimit arrays and objects "more than 1000000 arrays and objects", one with more plain
// values than asked "more than 1000000 plain values". Reading takes time in proportion to the text's
// length, whatever its shape.
base::Result<Json> parse_json(std::string_view text, JsonReadOptions options = {});

// A number too large for a double is JSON, but the reader refuses the text holding it ("number
// overflow parsing '1e999'", a fault of this kind). A reader that loses only the value around one
// reads `text` of null_overflowing_numbers instead: a copy with each such number written as null
// (blanks keep every other byte in its place), and `tokens` their places among the text's tokens
// (keys, strings, numbers, true, false and null, counted from 0 in reading order). Linear in the
// text's length.
bool is_number_overflow(const nlohmann::detail::exception& fault);
struct NulledOverflows {
  std::string text;
  std::vector<std::size_t> tokens;
};
NulledOverflows null_overflowing_numbers(std::string_view text);

// Returns `text` with every lone surrogate escape ("\uD83D" not followed by a low surrogate
// escape, or a lone low surrogate escape) replaced by "\uFFFD". Other bytes are kept as they are.
std::string replace_lone_surrogate_escapes(std::string_view text);

// Compact serialisation; invalid UTF-8 in strings is replaced by U+FFFD instead of failing.
std::string to_json_text(const Json& value);

// The reader's description of a value that is not of the expected kind, in the form
// "invalid type: string \"x\", expected a boolean" or "invalid value: integer `-1`, expected u64".
// `expected` names the kind: "a string", "a boolean", "u64", "a sequence", "struct BatchRec", ...
std::string describe_unexpected(const Json& value, std::string_view expected);

// Exact readers of one value. Each answers the description of the fault as its error.
base::Result<std::string> read_string(const Json& value);
base::Result<bool> read_bool(const Json& value);
// Unsigned 64-bit integers are taken exactly: negative, fractional and exponent forms refused.
base::Result<std::uint64_t> read_u64(const Json& value);
base::Result<std::int64_t> read_i64(const Json& value);
base::Result<std::vector<std::string>> read_string_list(const Json& value);
// Absent values are handled by the caller; JSON null reads as none.
base::Result<std::optional<std::string>> read_optional_string(const Json& value);
base::Result<std::optional<std::uint64_t>> read_optional_u64(const Json& value);

// Reads field `key` of the JSON object `object` with `reader`, for record readers: a missing
// field answers "missing field `key`", a wrong one the reader's description.
template <typename Reader>
auto read_field(const Json& object, std::string_view key, Reader reader)
    -> decltype(reader(object)) {
  auto found = object.find(std::string(key));
  if (found == object.end()) return base::make_error("missing field `" + std::string(key) + "`");
  return reader(*found);
}

}  // namespace shell
