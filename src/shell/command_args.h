#pragma once
// Taking a command's arguments by key, with the exact texts the page sees for each fault (the one
// place of these texts, for the program's commands and the shell's built-in operations alike):
//   "command {} missing required key {}"
//   "command {} expected a value for key {} but the IPC call used a bytes payload"
//   "invalid args `{}` for command `{}`: {}"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/command.h"
#include "shell/json.h"
#include "base/result.h"

namespace shell {

class CommandArgs {
 public:
  explicit CommandArgs(const CommandRequest& request)
      : command_(request.name), args_(request.json_args()) {}
  // Arguments nested in an object of the request (`args`, null for a bytes payload).
  CommandArgs(std::string_view command, const Json* args) : command_(command), args_(args) {}

  base::Result<std::string> string(std::string_view key) const;
  base::Result<bool> boolean(std::string_view key) const;
  base::Result<std::uint64_t> u64(std::string_view key) const;
  base::Result<std::vector<std::string>> string_list(std::string_view key) const;
  // Absent or null is none.
  base::Result<std::optional<std::string>> optional_string(std::string_view key) const;
  base::Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  // Absent is `fallback`; null is refused like any other wrong type.
  base::Result<bool> boolean_or(std::string_view key, bool fallback) const;
  base::Result<double> number_or(std::string_view key, double fallback) const;
  base::Result<std::string> string_or(std::string_view key, std::string fallback) const;
  base::Result<std::optional<double>> optional_number(std::string_view key) const;
  // A record argument: a JSON object, handed whole to its owner's reader.
  base::Result<Json> record(std::string_view key, std::string_view record_name) const;
  // A list of records.
  base::Result<Json> record_list(std::string_view key, std::string_view record_name) const;
  // The argument error for `key` with a record reader's description of the fault.
  base::Error invalid(std::string_view key, const std::string& description) const;
  // The value under `key` read by `reader`, whose description of a fault becomes the
  // "invalid args" text (for values that take more than one JSON shape).
  template <typename Reader>
  auto read(std::string_view key, Reader reader) const -> decltype(reader(std::declval<const Json&>())) {
    const Json* found = TRY(value(key, true));
    auto read = reader(*found);
    if (!read.ok()) return invalid(key, read.error());
    return read;
  }

 private:
  // The value under `key`: null when the key is absent and `required` is false.
  base::Result<const Json*> value(std::string_view key, bool required) const;

  std::string command_;
  const Json* args_;
};

}  // namespace shell
