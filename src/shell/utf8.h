#pragma once
// The one UTF-8 reader of the native side: every place that walks text a page or a file gave us
// steps through it with `next_utf8` so they all agree on what a character and a broken one are.

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

struct Utf8Step {
  // The scalar value; meaningless when `valid` is false.
  char32_t value = 0;
  // Bytes taken: the whole character, or the maximal invalid subpart (at least one byte), which is
  // what one U+FFFD replaces in the Unicode standard's recommended practice.
  std::size_t length = 0;
  bool valid = false;
};

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Reads the character at the start of `text` (which must not be empty): shortest form only, no
// surrogates, nothing above U+10FFFF.
Utf8Step next_utf8(std::string_view text);

// Appends `value` as UTF-8; a surrogate or a value above U+10FFFF goes in as U+FFFD.
void append_utf8(std::string& text, char32_t value);

// Valid UTF-8 kept; each maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace shell
