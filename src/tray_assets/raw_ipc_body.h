#pragma once
// The bulk bytes of a command: the raw request body, or, when a page could only send JSON, a JSON
// array of byte values. The slower form is recorded once per process in the performance log.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command.h"
#include "base/result.h"

namespace tray_assets {

inline constexpr std::string_view kExpectedRawBody = "expected raw body";
inline constexpr std::string_view kJsonArrayFallbackLine =
    "ipc-fallback body=json-array (IPC custom protocol unavailable)";

// The largest request that carries `bytes` of bulk data in either form: a JSON array spends at
// most four characters a byte ("255,") and its two brackets.
constexpr std::size_t raw_body_request_limit(std::uint64_t bytes) { return static_cast<std::size_t>(4 * bytes + 2); }

// The request's bytes: a view of the raw body, or of `storage` filled from a JSON array of
// integers 0..255. Anything else is kExpectedRawBody. Callers check the length themselves.
base::Result<std::string_view> read_raw_ipc_body(const shell::CommandRequest& request, std::string& storage);

// Header `name` when every byte of its value is a tab or printable ASCII; none otherwise.
std::optional<std::string> visible_header(const shell::CommandRequest& request, std::string_view name);

}  // namespace tray_assets
