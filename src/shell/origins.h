#pragma once
// Our pages' own origins. Pages are served from the "app" scheme and send their commands to the
// "ipc" scheme; the content security policy, the navigation rules, the scheme handlers and the
// cross-origin answers all take these names from here.

#include <string_view>

namespace shell {

inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://localhost";
inline constexpr std::string_view kCommandScheme = "ipc";
inline constexpr std::string_view kCommandOrigin = "ipc://localhost";

}  // namespace shell
