/*
 * Grants a built-in operation to a window only when its name is in the catalogue, its entry is
 * marked granted, and the label exactly matches one of kGrantedWindowLabels.
 */
#include "config/permission_grant.h"

#include <algorithm>
#include <unordered_map>

namespace config {

const BuiltInOperation* find_builtin_operation(std::string_view name) {
  // Built on the first call. It holds pointers into kBuiltInOperations, and for a repeated name
  // the first entry wins.
  static const std::unordered_map<std::string_view, const BuiltInOperation*> by_name = [] {
    std::unordered_map<std::string_view, const BuiltInOperation*> map;
    for (const BuiltInOperation& operation : kBuiltInOperations) map.emplace(operation.name, &operation);
    return map;
  }();
  auto found = by_name.find(name);
  return found == by_name.end() ? nullptr : found->second;
}

bool permission_allows(std::string_view window_label, std::string_view operation) {
  const BuiltInOperation* entry = find_builtin_operation(operation);
  if (entry == nullptr || !entry->granted) return false;
  return std::find(kGrantedWindowLabels.begin(), kGrantedWindowLabels.end(), window_label) !=
         kGrantedWindowLabels.end();
}

}  // namespace config
