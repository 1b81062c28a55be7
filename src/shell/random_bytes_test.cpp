// Random bytes: a source that is interrupted is asked again, one that fails answers an error at
// once instead of being asked for ever.
#include "shell/random_bytes.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

namespace shell {
namespace {

int calls = 0;

ssize_t interrupted_once(void* buffer, std::size_t length, unsigned int) {
  if (calls++ == 0) {
    errno = EINTR;
    return -1;
  }
  std::fill_n(static_cast<std::uint8_t*>(buffer), length, 7);
  return static_cast<ssize_t>(length);
}

ssize_t failing(void*, std::size_t, unsigned int) {
  ++calls;
  errno = ENOSYS;
  return -1;
}

TEST(RandomBytes, RetriesAnInterruptionAndGivesUpOnAFailure) {
  std::vector<std::uint8_t> out(8);
  calls = 0;
  EXPECT_TRUE(fill_random(out, interrupted_once).ok());
  EXPECT_EQ(out, std::vector<std::uint8_t>(8, 7));
  calls = 0;
  auto failed = fill_random(out, failing);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(calls, 1);
  EXPECT_NE(failed.error().find("no random bytes"), std::string::npos);
  auto hex = random_hex(16);
  ASSERT_TRUE(hex.ok());
  EXPECT_EQ(hex.value().size(), 32u);
}

}  // namespace
}  // namespace shell
