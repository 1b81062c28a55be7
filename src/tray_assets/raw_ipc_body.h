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

// The bulk bytes a raw-body command still takes as a JSON array of numbers. That form is a page's
// fallback for when it cannot send bytes, and each byte holds 32 bytes of memory once read, so only
// small bodies travel in it.
inline constexpr std::uint64_t kJsonArrayBodyBytes = 256 * 1024;

// The largest request that carries `bytes` of bulk data as a JSON array: at most four characters a
// byte ("255,") and its two brackets.
constexpr std::size_t json_array_request_limit(std::uint64_t bytes) { return static_cast<std::size_t>(4 * bytes + 2); }

// The largest request bodies of a raw-body command that takes `bytes` of bulk data: the bytes
// themselves, with room for a body just past them to reach the command's own refusal ("too-large",
// "bad-chunk"), or a small JSON array.
constexpr shell::BodyLimits raw_body_request_limits(std::uint64_t bytes) {
  return {static_cast<std::size_t>(bytes) + shell::kBodyPieceBytes, json_array_request_limit(kJsonArrayBodyBytes)};
}

// The request's bytes: a view of the raw body, or of `storage` filled from a JSON array of
// integers 0..255. Anything else is kExpectedRawBody. Callers check the length themselves.
base::Result<std::string_view> read_raw_ipc_body(const shell::CommandRequest& request, std::string& storage);

// Header `name` when every byte of its value is a tab or printable ASCII; none otherwise.
std::optional<std::string> visible_header(const shell::CommandRequest& request, std::string_view name);

}  // namespace tray_assets
