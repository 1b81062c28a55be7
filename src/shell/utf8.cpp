/*
 * Encodes scalar values as UTF-8 and decodes them one character at a time. utf8_lossy walks the
 * bytes with next_utf8, copying each valid character and writing one U+FFFD for each invalid step,
 * so the step length next_utf8 reports decides how many replacements a broken run gets.
 * append_utf8 refuses the same surrogates and out-of-range values that next_utf8 refuses, so
 * whatever it writes reads back as the same value.
 */
#include "shell/utf8.h"

namespace shell {

void append_utf8(std::string& text, char32_t value) {
  // Surrogates and values above U+10FFFF are not scalar values, and encoding them would produce
  // bytes that next_utf8 rejects.
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    text += kReplacementCharacter;
  } else if (value < 0x80) {
    text += static_cast<char>(value);
  } else if (value < 0x800) {
    // Example: U+00E9 gives the lead 0xC0|0x3 = 0xC3 and the continuation 0x80|0x29 = 0xA9.
    text += static_cast<char>(0xC0 | (value >> 6));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    text += static_cast<char>(0xE0 | (value >> 12));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    // The value is at most 0x10FFFF here, so value >> 18 is at most 4 and the lead byte stays in
    // F0..F4.
    text += static_cast<char>(0xF0 | (value >> 18));
    text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  }
}

Utf8Step next_utf8(std::string_view text) {
  // No bounds check is made on byte(0), so an empty `text` must never reach this function.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};

  // The lead byte fixes the length and narrows the range of the second byte, which rules out
  // overlong forms, surrogates and values above U+10FFFF in one place.
  std::size_t length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  char32_t value = 0;
  // C0 and C1 could only encode values below 0x80, which are overlong forms, so two-byte leads
  // start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    // After E0, a second byte below A0 would give a value under 0x800 (overlong). After ED, a
    // second byte above 9F would give a surrogate in D800..DFFF.
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    // After F0 the second byte must be at least 0x90 to reach 0x10000. After F4 it is capped at
    // 0x8F to keep the value at or below 0x10FFFF.
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {0, 1, false};
  }

  std::size_t taken = 1;
  while (taken < length && taken < text.size()) {
    const unsigned char next = byte(taken);
    const unsigned char low = taken == 1 ? second_low : 0x80;
    const unsigned char high = taken == 1 ? second_high : 0xBF;
    // The first byte out of range is not taken; it starts the next step. Example: F0 9F 98 'A'
    // stops at 'A' with taken 3.
    if (next < low || next > high) break;
    value = (value << 6) | (next & 0x3F);
    ++taken;
  }
  if (taken == length) return {value, length, true};
  // Reports the bytes taken so far as one invalid subpart. This is at least one byte, since taken
  // starts at 1.
  return {0, taken, false};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  // The output has the same size as the input when the input is valid. Each invalid subpart
  // becomes three bytes, so the string may still grow past the reserve.
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Step step = next_utf8(bytes);
    if (step.valid)
      text.append(bytes.substr(0, step.length));
    else
      text.append(kReplacementCharacter);
    // step.length is always at least 1, so the loop always ends.
    bytes.remove_prefix(step.length);
  }
  return text;
}

}  // namespace shell
