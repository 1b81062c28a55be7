#pragma once
// Reads a request body from its stream in pieces, either on the main loop without blocking it or
// straight through on a worker thread.

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/command.h"
#include "base/result.h"

namespace shell::gtk {

// Reads all of `stream` (taking a reference of its own) and then calls `done` on the main loop
// with the bytes, or with an error: the stream's own when a read fails part-way, or `too_large`
// as soon as the body would pass `limit` bytes (the rest is not read).
void read_stream(GInputStream* stream, std::size_t limit, std::string too_large,
                 std::function<void(base::Result<std::vector<std::uint8_t>>)> done);

// Reads all of `stream` on the calling thread (never the main thread: reads may block) and
// returns the bytes, or an error: the stream's own when a read fails part-way, `too_large` as
// soon as the body would pass `limit` bytes, or `busy` as soon as `share` cannot grow by the next
// piece. What was read stays counted in `share` for as long as the share lives.
base::Result<std::vector<std::uint8_t>> read_stream_here(GInputStream* stream, std::size_t limit, const std::string& too_large,
                                                   ByteBudget::Share& share, const std::string& busy);

}  // namespace shell::gtk
