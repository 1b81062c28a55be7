#pragma once
// Bytes from the system's cryptographic random source, for nonces and keys.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace shell {

// The shape of getrandom(2), so a test can stand in a source that fails.
using RandomSource = ssize_t (*)(void* buffer, std::size_t length, unsigned int flags);

// Fills `out` from `source` (getrandom by default), retrying after an interruption. Fails with
// the system's description when the source reports any other error, rather than trying for ever.
base::Result<void> fill_random(std::span<std::uint8_t> out, RandomSource source = nullptr);

// `bytes` random bytes as lower-case hexadecimal text.
base::Result<std::string> random_hex(std::size_t bytes);

}  // namespace shell
