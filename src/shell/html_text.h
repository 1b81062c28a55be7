#pragma once
// Reading HTML as an HTML reader does, as far as the native side needs it: character references
// decoded, and a document cut into its text, its tags and the rest. Both walk the text once,
// without recursion, so the cost stays linear whatever a page sends.

#include <functional>
#include <string>
#include <string_view>

namespace shell {

// `text` with every character reference decoded as an HTML reader decodes it in a text: numeric
// ones ("&#58;", "&#x3a", with or without the ';'), and named ones from the HTML standard's table,
// the longest name that matches, the legacy names ("&amp", "&not") also without their ';'. What is
// no reference stays as it is. Invalid UTF-8 is left as it came. The second form appends to `out`.
std::string decode_html_references(std::string_view text);
void decode_html_references(std::string_view text, std::string& out);

enum class HtmlPart {
  // Text the reader shows, references not yet decoded (a title's or a text area's too).
  text,
  // A start or end tag from its '<' to its '>', attributes and all.
  tag,
  // What no reader shows and none decodes: a comment, a doctype, a script's or a style's
  // content, and everything after a "<plaintext>".
  other,
};

// Calls `part` for each part of `html`, in order; together they are the whole of it. The parts
// follow the HTML standard's tokenizer: a '<' opens a tag only before a letter (or '/' and a
// letter), quotes hold a '>' only in an attribute's value, and a script's, a style's, a title's
// or a text area's content runs to its own end tag.
void for_each_html_part(std::string_view html, const std::function<void(HtmlPart, std::string_view)>& part);

}  // namespace shell
