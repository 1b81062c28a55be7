#pragma once
// The open pattern of the shell-open extension, matched by hand: the pattern is a fixed list of
// address prefixes, each followed by one or more characters that are not white space, and a
// page may send an address of any length, which a regular expression engine would walk
// recursively.

#include <string>
#include <string_view>
#include <vector>

namespace shell {

class OpenPattern {
 public:
  // Reads a pattern of the form ^(p1\S+|p2\S+|...)$, with or without the anchors and the outer
  // parentheses, where each p is literal address text and "s?" makes the letter before it
  // optional ("https?://"). A pattern of any other form admits nothing.
  explicit OpenPattern(std::string_view pattern);
  OpenPattern() = default;

  // True when the whole of `uri` matches: one of the prefixes, then at least one character, none
  // of them white space (ASCII white space or a Unicode space separator in UTF-8).
  bool admits(std::string_view uri) const;

 private:
  std::vector<std::string> prefixes_;
};

}  // namespace shell
