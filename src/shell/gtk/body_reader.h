#pragma once
// Reads a request body from its stream in pieces without blocking the main thread.

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/result.h"

namespace shell::gtk {

// Reads all of `stream` (taking a reference of its own) and then calls `done` on the main loop
// with the bytes, or with an error: the stream's own when a read fails part-way, or `too_large`
// as soon as the body would pass `limit` bytes (the rest is not read).
void read_stream(GInputStream* stream, std::size_t limit, std::string too_large,
                 std::function<void(Result<std::vector<std::uint8_t>>)> done);

}  // namespace shell::gtk
