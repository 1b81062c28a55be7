/*
 * Reads the system clock as whole units since the Unix epoch, clamping a clock set before the
 * epoch to 0 rather than letting the unsigned cast wrap.
 */
#include "file_system/clock.h"

#include <chrono>

namespace file_system {
namespace {

template <typename Unit>
std::uint64_t since_epoch() {
  auto count = std::chrono::duration_cast<Unit>(std::chrono::system_clock::now().time_since_epoch()).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

}  // namespace

std::uint64_t system_time_ms() { return since_epoch<std::chrono::milliseconds>(); }
std::uint64_t system_time_ns() { return since_epoch<std::chrono::nanoseconds>(); }

}  // namespace file_system
