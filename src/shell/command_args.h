#pragma once
// Taking a command's arguments by key, with the exact texts the page sees for each fault:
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
#include "shell/result.h"

namespace app {

class CommandArgs {
 public:
  explicit CommandArgs(const shell::CommandRequest& request) : request_(request) {}

  shell::Result<std::string> string(std::string_view key) const;
  shell::Result<bool> boolean(std::string_view key) const;
  shell::Result<std::uint64_t> u64(std::string_view key) const;
  shell::Result<std::vector<std::string>> string_list(std::string_view key) const;
  // Absent or null is none.
  shell::Result<std::optional<std::string>> optional_string(std::string_view key) const;
  shell::Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  // A record argument: a JSON object, handed whole to its owner's reader.
  shell::Result<shell::Json> record(std::string_view key, std::string_view record_name) const;
  // A list of records.
  shell::Result<shell::Json> record_list(std::string_view key, std::string_view record_name) const;
  // The argument error for `key` with a record reader's description of the fault.
  shell::Error invalid(std::string_view key, const std::string& description) const;
  // The value under `key` read by `reader`, whose description of a fault becomes the
  // "invalid args" text (for values that take more than one JSON shape).
  template <typename Reader>
  auto read(std::string_view key, Reader reader) const -> decltype(reader(std::declval<const shell::Json&>())) {
    const shell::Json* found = TRY(value(key, true));
    auto read = reader(*found);
    if (!read.ok()) return invalid(key, read.error());
    return read;
  }

 private:
  // The value under `key`: null when the key is absent and `required` is false.
  shell::Result<const shell::Json*> value(std::string_view key, bool required) const;

  const shell::CommandRequest& request_;
};

}  // namespace app
