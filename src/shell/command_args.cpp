/*
 * Reads a command's arguments by key from the request's JSON and turns each fault into one of the
 * three texts the page sees. Every accessor first calls `value`, which fails for a bytes payload
 * (no JSON args) before it looks at the key. A found value then goes to a reader, and `invalid`
 * wraps that reader's description of a fault. Required accessors fail on an absent key, while
 * optional and fallback accessors get a null pointer back and answer none or the fallback.
 */
#include "shell/command_args.h"

namespace shell {

base::Result<const Json*> CommandArgs::value(std::string_view key, bool required) const {
  const Json* args = args_;
  if (!args) {
    return base::make_error("command " + command_ + " expected a value for key " + std::string(key) +
                             " but the IPC call used a bytes payload");
  }
  // Args that are not an object have no keys, so a required key reports "missing" rather than a
  // type fault; for example, args `[1,2]` with required key "a" gives "command X missing required
  // key a".
  if (args->is_object()) {
    auto found = args->find(std::string(key));
    if (found != args->end()) return &*found;
  }
  if (required) return base::make_error("command " + command_ + " missing required key " + std::string(key));
  // A null pointer with success means "absent but allowed", and every caller that passes `required
  // = false` checks for it.
  return static_cast<const Json*>(nullptr);
}

base::Error CommandArgs::invalid(std::string_view key, const std::string& description) const {
  return base::make_error("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + description);
}

// Runs `reader` over the value, turning its description of a fault into the "invalid args" text.
#define READ_ARG(key, required, reader)                       \
  const Json* found = TRY(value(key, required));              \
  auto read = reader(*found);                                 \
  if (!read.ok()) return invalid(key, read.error());          \
  return std::move(read).value();

// Each of these passes `required = true`, so `found` is never null inside the macro.
base::Result<std::string> CommandArgs::string(std::string_view key) const { READ_ARG(key, true, read_string) }
base::Result<bool> CommandArgs::boolean(std::string_view key) const { READ_ARG(key, true, read_bool) }
base::Result<std::uint64_t> CommandArgs::u64(std::string_view key) const { READ_ARG(key, true, read_u64) }
base::Result<std::vector<std::string>> CommandArgs::string_list(std::string_view key) const {
  READ_ARG(key, true, read_string_list)
}

#undef READ_ARG

base::Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  const Json* found = TRY(value(key, false));
  // Only an absent key is handled here; a present JSON null goes on to `read_optional_string`.
  if (!found) return std::optional<std::string>{};
  auto read = read_optional_string(*found);
  if (!read.ok()) return invalid(key, read.error());
  return std::move(read).value();
}

base::Result<std::optional<std::uint64_t>> CommandArgs::optional_u64(std::string_view key) const {
  const Json* found = TRY(value(key, false));
  if (!found) return std::optional<std::uint64_t>{};
  auto read = read_optional_u64(*found);
  if (!read.ok()) return invalid(key, read.error());
  return std::move(read).value();
}

base::Result<Json> CommandArgs::record(std::string_view key, std::string_view record_name) const {
  const Json* found = TRY(value(key, true));
  // Only the outer shape is checked: the object's fields are returned as a copy, unchecked, for
  // the record's own reader.
  if (!found->is_object()) return invalid(key, describe_unexpected(*found, "struct " + std::string(record_name)));
  return *found;
}

base::Result<Json> CommandArgs::record_list(std::string_view key, std::string_view record_name) const {
  const Json* found = TRY(value(key, true));
  if (!found->is_array()) return invalid(key, describe_unexpected(*found, "a sequence"));
  // The first item that is not an object fails the whole list, naming the record type; an empty
  // array passes.
  for (const auto& item : *found)
    if (!item.is_object()) return invalid(key, describe_unexpected(item, "struct " + std::string(record_name)));
  return *found;
}

base::Result<bool> CommandArgs::boolean_or(std::string_view key, bool fallback) const {
  const Json* found = TRY(value(key, false));
  if (!found) return fallback;
  auto read = read_bool(*found);
  if (!read.ok()) return invalid(key, read.error());
  return read.value();
}

base::Result<double> CommandArgs::number_or(std::string_view key, double fallback) const {
  // Going through `optional_number` means an absent key gives the fallback, while a present null
  // is refused with the "f64" description.
  auto number = TRY(optional_number(key));
  return number.value_or(fallback);
}

base::Result<std::optional<double>> CommandArgs::optional_number(std::string_view key) const {
  const Json* found = TRY(value(key, false));
  if (!found) return std::optional<double>{};
  // `is_number` accepts integer JSON values too, which are then converted to double.
  if (!found->is_number()) return invalid(key, describe_unexpected(*found, "f64"));
  return std::optional<double>(found->get<double>());
}

base::Result<std::string> CommandArgs::string_or(std::string_view key, std::string fallback) const {
  const Json* found = TRY(value(key, false));
  if (!found) return fallback;
  auto read = read_string(*found);
  if (!read.ok()) return invalid(key, read.error());
  return std::move(read).value();
}

}  // namespace shell
