#pragma once
// The generated context: the program's identity, its window "main", the shell-open pattern, the
// default window icon, the page server over the packaged front end and the permission grant. The
// program reads no configuration file; everything here is compiled in.

#include <cstdint>
#include <string_view>

#include "shell/context.h"

namespace config {

inline constexpr std::string_view kProductName = "Ombrelute";
inline constexpr std::string_view kVersion = "1.4.5";
inline constexpr std::string_view kBundleIdentifier = "com.ombrelute.app";

// The shell-open extension opens an address only when the whole of it matches: http, https,
// mail and telephone addresses and the two store pages, none with white space.
inline constexpr std::string_view kOpenPattern =
    R"(^(https?://\S+|mailto:\S+|tel:\S+|ms-windows-store://\S+|appstream:\S+)$)";

struct SemanticVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
};

struct PackageInfo {
  std::string_view name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view short_name;
};

// What the native side reports as its name and version.
PackageInfo package_info();

// Builds the context. Reads only constants; the page server and the permission check it holds
// refer to constant tables and may be called from any thread.
shell::Context generated_context();

}  // namespace config
