// Reads arbitrary bytes as a command's JSON body. A body that is taken holds no object past the
// member cap, no more arrays and objects than their cap, no repeated key and no nesting past the
// depth cap, writes back to a text that reads
// as the same value, and agrees with the JSON library's own reader wherever that one is cheap
// enough to run; one that is refused is refused for one of those reasons or for its syntax.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"
#include "shell/command_args.h"
#include "shell/json.h"

using shell::Json;

namespace {

// The first byte picks the member and container caps, so small inputs reach them as well as
// large ones.
constexpr std::size_t kMemberCaps[] = {shell::kJsonMemberLimit, 3, 64, 1000};
constexpr std::size_t kContainerCaps[] = {shell::kJsonContainerLimit, 2, 100, 10'000};

bool within_caps(const Json& value, std::size_t max_members, std::size_t max_containers) {
  // Iterative walk: the value may be 512 levels deep.
  std::vector<std::pair<const Json*, int>> stack{{&value, 1}};
  std::size_t containers = 0;
  while (!stack.empty()) {
    auto [at, depth] = stack.back();
    stack.pop_back();
    if (!at->is_structured()) continue;
    if (++containers > max_containers) return false;
    if (depth > shell::kJsonDepthLimit) return false;
    if (at->is_object() && at->size() > max_members) return false;
    for (const Json& child : *at) stack.emplace_back(&child, depth + 1);
  }
  return true;
}

bool is_cap_or_repeat(const std::string& error, bool refuse_repeats) {
  return error.rfind("nesting deeper than", 0) == 0 || error.rfind("an object has more than", 0) == 0 ||
         (error.rfind("more than ", 0) == 0 && error.find(" arrays and objects") != std::string::npos) ||
         (refuse_repeats && error.rfind("duplicate field", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t max_members = kMemberCaps[data[0] % 4];
  const bool refuse_repeats = (data[0] & 4) == 0;
  const std::size_t max_containers = kContainerCaps[(data[0] >> 3) % 4];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto parsed = shell::parse_json(
      text, {.refuse_duplicate_keys = refuse_repeats, .max_members = max_members, .max_containers = max_containers});
  if (parsed.ok()) {
    if (!within_caps(parsed.value(), max_members, max_containers)) std::abort();
    auto again = shell::parse_json(shell::to_json_text(parsed.value()),
                                   {.refuse_duplicate_keys = true, .max_members = max_members, .max_containers = max_containers});
    if (!again.ok() || !(again.value() == parsed.value())) std::abort();
  }
  // The library's own reader builds objects in n² steps: only small texts are compared with it.
  if (text.size() <= 16 * 1024) {
    Json reference = Json::parse(text.begin(), text.end(), nullptr, false);
    if (reference.is_discarded()) {
      if (parsed.ok()) std::abort();
    } else if (parsed.ok()) {
      if (!(reference == parsed.value())) std::abort();
    } else if (!is_cap_or_repeat(parsed.error(), refuse_repeats)) {
      std::abort();
    }
  }

  // The command path: the body as the page sends it, then its arguments taken by key.
  shell::RawBody body{std::vector<std::uint8_t>(data + 1, data + size), {{"Content-Type", "application/json"}}};
  shell::ByteBudget budget(shell::kCommandBodiesInFlightLimit);
  auto share = budget.take(size - 1);
  auto payload = shell::command_payload("perf_log", std::move(body), {}, *share);
  if (payload.ok()) {
    const Json* args = std::get_if<Json>(&payload.value());
    if (!args) std::abort();
    shell::CommandArgs reader("perf_log", args);
    (void)reader.string_list("lines");
    (void)reader.boolean("visible");
    (void)reader.optional_u64("value");
    (void)reader.string_or("kind", "");
  }
  return 0;
}
