/*
 * Turns an accelerator text into the X11 key symbol and modifier mask to grab. parse_accelerator
 * splits the text on "+" and trims each part. Each part before the last is looked up, without
 * regard to case, in the modifier table and ORed into the mask. The last part becomes the key, as
 * a single printable character, a named key or F1 to F24. Texts that are too long, have an empty
 * part, an unknown modifier or a modifier as their last part, or lack Ctrl, Alt or Super are
 * refused with a reason.
 */
#include "shell/gtk/accelerator.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include <X11/X.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace shell::gtk {

// The header spells the required mask as literal bits so that it needs no X11 headers; this fails
// the build if those bits are not Control, Mod1 and Mod4.
static_assert(kRequiredModifiers == (ControlMask | Mod1Mask | Mod4Mask));

namespace {

// Each byte goes through unsigned char because std::tolower is undefined for negative char values.
std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

// Only spaces and tabs are trimmed, so "Ctrl + PageDown" reads as "Ctrl" and "PageDown"; an
// all-blank part comes back empty and is refused by the caller.
std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Keys are lower-case because every lookup lowers the part first. Several names share a mask, and
// ORing the same bit twice is harmless: "shift+Shift+1" holds ShiftMask once.
const std::map<std::string, unsigned int>& modifier_names() {
  static const std::map<std::string, unsigned int> names = {
      {"commandorcontrol", ControlMask}, {"commandorctrl", ControlMask}, {"cmdorctrl", ControlMask},
      {"cmdorcontrol", ControlMask},     {"control", ControlMask},       {"ctrl", ControlMask},
      {"shift", ShiftMask},              {"alt", Mod1Mask},              {"option", Mod1Mask},
      {"super", Mod4Mask},               {"meta", Mod4Mask},             {"command", Mod4Mask},
      {"cmd", Mod4Mask},
  };
  return names;
}

// Names a single character cannot spell, such as "space", since a space is not isgraph; "pageup"
// and "pagedown" are X11's Prior and Next.
const std::map<std::string, unsigned long>& key_names() {
  static const std::map<std::string, unsigned long> names = {
      {"space", XK_space},       {"enter", XK_Return},      {"return", XK_Return},     {"tab", XK_Tab},
      {"escape", XK_Escape},     {"esc", XK_Escape},        {"backspace", XK_BackSpace}, {"delete", XK_Delete},
      {"insert", XK_Insert},     {"home", XK_Home},         {"end", XK_End},           {"pageup", XK_Prior},
      {"pagedown", XK_Next},     {"up", XK_Up},             {"down", XK_Down},         {"left", XK_Left},
      {"right", XK_Right},       {"arrowup", XK_Up},        {"arrowdown", XK_Down},    {"arrowleft", XK_Left},
      {"arrowright", XK_Right},  {"plus", XK_plus},         {"minus", XK_minus},       {"equal", XK_equal},
      {"comma", XK_comma},       {"period", XK_period},     {"slash", XK_slash},       {"backslash", XK_backslash},
      {"semicolon", XK_semicolon}, {"quote", XK_apostrophe}, {"backquote", XK_grave},   {"bracketleft", XK_bracketleft},
      {"bracketright", XK_bracketright}, {"printscreen", XK_Print},
  };
  return names;
}

// The single-character test comes first, so "+" and "7" take their own codes and "f" is the
// letter, not a function key. "F12" becomes "f12", all digits after the "f", and 12 gives XK_F1 +
// 11; "F0" and "F25" fall through to the error.
base::Result<unsigned long> keysym_of(const std::string& key) {
  if (key.size() == 1 && std::isgraph(static_cast<unsigned char>(key[0]))) {
    // Printable ASCII key symbols are the characters' codes. Letters grab their lower-case
    // symbol; Shift is a modifier of its own.
    return static_cast<unsigned long>(std::tolower(static_cast<unsigned char>(key[0])));
  }
  std::string name = lower(key);
  if (auto found = key_names().find(name); found != key_names().end()) return found->second;
  if (name.size() >= 2 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), ::isdigit)) {
    int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return static_cast<unsigned long>(XK_F1 + (number - 1));
  }
  return base::make_error("unknown key `" + key + "`");
}

}  // namespace

// The length is checked on the raw text before trimming, so padding with blanks counts against the
// 128 bytes.
base::Result<KeyCombination> parse_accelerator(std::string_view accelerator) {
  if (accelerator.size() > kMaxAcceleratorBytes) {
    return base::make_error("an accelerator is at most " + std::to_string(kMaxAcceleratorBytes) + " bytes");
  }
  KeyCombination combination;
  std::string key;
  std::size_t start = 0;
  while (true) {
    // For "Ctrl++" the first pass takes "Ctrl" and sets start to 5. The next "+" sits at 5, equal
    // to start and last in the text, so it is read as the key. For "+I", start is 0, so the part
    // stays empty and the text is refused.
    auto plus = accelerator.find('+', start);
    // A trailing "+" after a "+" names the plus key itself ("Ctrl++").
    if (plus == start && plus + 1 == accelerator.size() && start > 0) plus = std::string_view::npos;
    std::string part = trimmed(accelerator.substr(start, plus == std::string_view::npos ? plus : plus - start));
    // This refuses "", "Ctrl+" (nothing after the last "+") and "+I".
    if (part.empty()) return base::make_error("invalid accelerator `" + std::string(accelerator) + "`");
    if (plus == std::string_view::npos) {
      key = part;
      break;
    }
    auto modifier = modifier_names().find(lower(part));
    if (modifier == modifier_names().end()) {
      return base::make_error("unknown modifier `" + part + "` in accelerator `" + std::string(accelerator) + "`");
    }
    combination.modifiers |= modifier->second;
    start = plus + 1;
  }
  // Without this, "Ctrl+Shift" would fail later as an unknown key; this gives the clearer reason.
  if (modifier_names().count(lower(key)) != 0) {
    return base::make_error("accelerator `" + std::string(accelerator) + "` names no key");
  }
  auto keysym = keysym_of(key);
  if (!keysym) return std::move(keysym).take_error();
  combination.keysym = keysym.value();
  // A grab takes the key from every other program: without Ctrl, Alt or Super a page would read
  // what is typed elsewhere (Shift alone still types).
  if ((combination.modifiers & kRequiredModifiers) == 0) {
    return base::make_error("the shortcut `" + std::string(accelerator) + "` needs Ctrl, Alt or Super");
  }
  return combination;
}

}  // namespace shell::gtk
