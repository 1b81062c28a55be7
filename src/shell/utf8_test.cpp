/*
 * Checks the three UTF-8 routines against each other. next_utf8 is tested on every character
 * length and on each kind of refusal, append_utf8 by reading its output back through next_utf8,
 * and utf8_lossy by counting the replacements each broken run gets.
 */
#include "shell/utf8.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(NextUtf8, ReadsEachLengthAndRefusesWhatIsNoCharacter) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
    std::size_t length;
    char32_t value;
  };
  // The refusals with length 1 fail on their second byte, and that byte is not taken, so the
  // remaining bytes would form later steps of their own.
  const Case cases[] = {
      {"ASCII", "A", true, 1, U'A'},
      {"two bytes", "\xC3\xA9", true, 2, U'\u00E9'},
      {"three bytes", "\xED\x95\x9C", true, 3, U'\uD55C'},
      {"four bytes", "\xF0\x9F\x98\x80", true, 4, U'\U0001F600'},
      {"highest scalar", "\xF4\x8F\xBF\xBF", true, 4, U'\U0010FFFF'},
      {"continuation byte alone", "\x80", false, 1, 0},
      {"overlong lead C0", "\xC0\xAF", false, 1, 0},
      {"overlong three-byte form", "\xE0\x80\xAF", false, 1, 0},
      {"surrogate", "\xED\xA0\x80", false, 1, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 1, 0},
      {"lead F5", "\xF5\x80", false, 1, 0},
      {"cut three-byte character is one subpart", "\xE3\x85", false, 2, 0},
      {"cut four-byte character before ASCII", "\xF0\x9F\x98" "A", false, 3, 0},
  };
  for (const auto& c : cases) {
    const Utf8Step step = next_utf8(c.text);
    EXPECT_EQ(step.valid, c.valid) << c.what;
    EXPECT_EQ(step.length, c.length) << c.what;
    // The value is compared only for valid steps, since Utf8Step's value has no meaning otherwise.
    if (c.valid) {
      EXPECT_EQ(step.value, c.value) << c.what;
    }
  }
}

// Each length written reads back; what is no scalar value goes in as U+FFFD.
TEST(AppendUtf8, WritesWhatNextUtf8Reads) {
  for (char32_t value : {U'A', U'\u00E9', U'\uD55C', U'\U0001F600', U'\U0010FFFF'}) {
    std::string text;
    append_utf8(text, value);
    const Utf8Step step = next_utf8(text);
    EXPECT_TRUE(step.valid && step.value == value && step.length == text.size()) << static_cast<std::uint32_t>(value);
  }
  std::string replaced;
  // 0xD800 is the first surrogate and 0x110000 is one past the highest scalar value; each becomes
  // exactly one replacement.
  append_utf8(replaced, 0xD800);
  append_utf8(replaced, 0x110000);
  EXPECT_EQ(replaced, std::string(kReplacementCharacter) + std::string(kReplacementCharacter));
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
  const std::string r(kReplacementCharacter);
  EXPECT_EQ(utf8_lossy("plain \xED\x95\x9C"), "plain \xED\x95\x9C");
  EXPECT_EQ(utf8_lossy("a\xE3\x85" "b"), "a" + r + "b");
  // C0 is refused as a lead byte and AF then stands alone, which gives two replacements. ED stops
  // at A0, which is above 9F, and then A0 and 80 each stand alone, which gives three.
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), r + r);
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), r + r + r);
  // A character cut off at the end of the input is a single subpart, so it gets one replacement.
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98"), r);
  EXPECT_EQ(utf8_lossy(""), "");
}

}  // namespace
}  // namespace shell
