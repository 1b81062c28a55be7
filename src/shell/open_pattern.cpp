#include "shell/open_pattern.h"

#include <array>

namespace shell {
namespace {

bool is_literal(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '/' ||
         c == '-' || c == '+' || c == '.';
}

// Expands one alternative ("https?://" before its "\S+") into the prefixes it stands for; empty
// when the text is not literal address text with optional letters.
std::vector<std::string> expand(std::string_view alternative) {
  std::vector<std::string> prefixes{""};
  for (std::size_t i = 0; i < alternative.size(); ++i) {
    char c = alternative[i];
    if (!is_literal(c)) return {};
    bool optional = i + 1 < alternative.size() && alternative[i + 1] == '?';
    std::size_t count = prefixes.size();
    for (std::size_t k = 0; k < count; ++k) {
      if (optional) prefixes.push_back(prefixes[k]);
      prefixes[k] += c;
    }
    if (optional) ++i;
  }
  return prefixes;
}

// The length of the white space at the start of `text`: an ASCII white-space byte, or the UTF-8
// form of a Unicode space separator (what ECMAScript's \s also covers); 0 when there is none.
std::size_t white_space_at(std::string_view text) {
  // U+00A0, U+1680, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF; U+2000..U+200A below.
  static constexpr std::array<std::string_view, 8> kUnicodeSpaces = {
      "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
      "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF",
  };
  char c = text.front();
  if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
  if (text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x80' && static_cast<unsigned char>(text[2]) >= 0x80 &&
      static_cast<unsigned char>(text[2]) <= 0x8A)
    return 3;
  for (std::string_view space : kUnicodeSpaces)
    if (text.substr(0, space.size()) == space) return space.size();
  return 0;
}

}  // namespace

OpenPattern::OpenPattern(std::string_view pattern) {
  if (!pattern.empty() && pattern.front() == '^') pattern.remove_prefix(1);
  if (!pattern.empty() && pattern.back() == '$') pattern.remove_suffix(1);
  if (pattern.size() >= 2 && pattern.front() == '(' && pattern.back() == ')') pattern = pattern.substr(1, pattern.size() - 2);
  constexpr std::string_view kRest = "\\S+";
  std::vector<std::string> prefixes;
  while (!pattern.empty()) {
    auto bar = pattern.find('|');
    std::string_view alternative = pattern.substr(0, bar);
    pattern = bar == std::string_view::npos ? std::string_view() : pattern.substr(bar + 1);
    if (alternative.size() <= kRest.size() || alternative.substr(alternative.size() - kRest.size()) != kRest) return;
    auto expanded = expand(alternative.substr(0, alternative.size() - kRest.size()));
    if (expanded.empty()) return;
    prefixes.insert(prefixes.end(), expanded.begin(), expanded.end());
  }
  prefixes_ = std::move(prefixes);
}

bool OpenPattern::admits(std::string_view uri) const {
  for (const auto& prefix : prefixes_) {
    if (uri.size() <= prefix.size() || uri.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = uri.substr(prefix.size());
    bool clean = true;
    for (std::size_t i = 0; i < rest.size() && clean; ++i) clean = white_space_at(rest.substr(i)) == 0;
    if (clean) return true;
  }
  return false;
}

}  // namespace shell
