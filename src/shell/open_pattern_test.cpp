// The open pattern is matched by hand: whole addresses of the listed prefixes with no white space
// are admitted, anything else is not, an address of any length is matched without running out of
// stack, and a pattern of another form admits nothing.
#include "shell/open_pattern.h"

#include <string>

#include <gtest/gtest.h>

namespace shell {
namespace {

constexpr char kPattern[] = R"(^(https?://\S+|mailto:\S+|tel:\S+|ms-windows-store://\S+|appstream:\S+)$)";

TEST(OpenPattern, AdmitsWholeAddressesOfItsPrefixesOnly) {
  const OpenPattern pattern(kPattern);
  struct Case {
    std::string uri;
    bool admitted;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+821012345678", true},
      {"appstream://com.ombrelute.app", true},
      {"ms-windows-store://pdp/?productid=1", true},
      {"https://", false},
      {"https://example.com/a b", false},
      {"https://example.com/\ta", false},
      {"https://example.com/\xC2\xA0", false},
      {"https://example.com/\xE2\x80\x89", false},
      {"https://example.com/\xE3\x80\x80", false},
      {"https://example.com/\xEC\x95\x88", true},  // a Korean syllable is not white space
      {"see https://example.com", false},
      {"HTTPS://example.com", false},
      {"httpss://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern.admits(c.uri), c.admitted) << c.uri;
}

TEST(OpenPattern, MatchesAnAddressOfAnyLength) {
  const OpenPattern pattern(kPattern);
  EXPECT_TRUE(pattern.admits("https://example.com/" + std::string(1 << 20, 'a')));
  EXPECT_FALSE(pattern.admits("https://example.com/" + std::string(1 << 20, 'a') + " "));
}

TEST(OpenPattern, APatternOfAnotherFormAdmitsNothing) {
  for (const char* other : {"(unclosed", "https?://.*", "(https://\\S+|[a-z]+:\\S+)", "", "^$"})
    EXPECT_FALSE(OpenPattern(other).admits("https://example.com")) << other;
}

}  // namespace
}  // namespace shell
