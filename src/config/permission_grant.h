#pragma once
// The permission grant of the shell's built-in operations: which windows may call which
// operation. Our own commands never ask it. The shell checks the page's origin before asking.

#include <array>
#include <string_view>

#include "config/builtin_operations.h"

namespace config {

// The windows of the program. Every granted operation is granted to both, and to no other label.
inline constexpr std::array<std::string_view, 2> kGrantedWindowLabels = {"integrated-board", "main"};

// The catalogue entry of the built-in operation `name`, or null for a name the shell does not know.
const BuiltInOperation* find_builtin_operation(std::string_view name);

// True when the window `window_label` may call the built-in operation `operation`. Unknown
// operations and other window labels are refused; the shell answers a refusal with
// "Command {} not allowed by ACL".
bool permission_allows(std::string_view window_label, std::string_view operation);

}  // namespace config
