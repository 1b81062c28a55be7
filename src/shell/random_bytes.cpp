/*
 * Fills buffers from a getrandom-shaped source, and turns random bytes into lower-case hex text.
 */
#include "shell/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace shell {

base::Result<void> fill_random(std::span<std::uint8_t> out, RandomSource source) {
  if (source == nullptr) source = ::getrandom;
  std::size_t filled = 0;
  while (filled < out.size()) {
    // A source may return fewer bytes than asked for, so each pass asks only for the part still
    // unfilled.
    ssize_t got = source(out.data() + filled, out.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // A zero return, or any error other than EINTR, ends with an error instead of asking again.
      return base::make_error(std::string("no random bytes: ") + (got < 0 ? std::strerror(errno) : "the source gave none"));
    }
  }
  return {};
}

base::Result<std::string> random_hex(std::size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  TRY(fill_random(raw));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (std::uint8_t byte : raw) {
    // High nibble first: byte 0x3A gives "3a".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace shell
