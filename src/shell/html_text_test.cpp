// Character references decoded as an HTML reader decodes them, and a document cut into the parts
// that reader sees: the cases where a naive reading differs from the standard's.
#include "shell/html_text.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(HtmlReferences, DecodeAsAReaderDoes) {
  const std::pair<std::string, std::string> cases[] = {
      // Numeric, with or without the ';', any number of leading zeros, hex in either case.
      {"fi&#108;e&#58;", "file:"},
      {"&#58&#x3a&#X3A;&#0000058;&#x00003A", ":::::"},
      {"&#9;&#x0A;&#13;", "\t\n\r"},
      // Named, from the whole table: letters, ASCII signs, tabs and line breaks, two characters.
      {"&Tab;&NewLine;&colon;&sol;&period;", "\t\n:/."},
      {"&fjlig;&NotEqualTilde;", "fj\xE2\x89\x82\xCC\xB8"},
      {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
      // Only the legacy names go without their ';'; the longest name that matches wins.
      {"&amp &lt&gt;&nbsp;Tom&#39;s", "& <>\xC2\xA0Tom's"},
      {"&notit; &notin;", "\xC2\xACit; \xE2\x88\x89"},
      {"&colon &Tab &NewLine", "&colon &Tab &NewLine"},
      // What is no reference stays; numbers past Unicode, NUL and surrogates are U+FFFD; the C1
      // range reads as Windows-1252.
      {"& &; &#; &#x; &bogus; &TAB;", "& &; &#; &#x; &bogus; &TAB;"},
      {"&#0;&#xD800;&#99999999999999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#x80;&#x81;", "\xE2\x82\xAC\xC2\x81"},
      {"&", "&"},
      {"&#", "&#"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(decode_html_references(html), text) << html;
}

// Each part as a reader tells it; together the parts are the whole text.
TEST(HtmlParts, FollowTheTokenizer) {
  using Parts = std::vector<std::pair<HtmlPart, std::string>>;
  const auto T = HtmlPart::text;
  const auto G = HtmlPart::tag;
  const auto O = HtmlPart::other;
  const std::pair<std::string, Parts> cases[] = {
      {"a<b>c</b>d", {{T, "a"}, {G, "<b>"}, {T, "c"}, {G, "</b>"}, {T, "d"}}},
      // A '<' before no letter is text; quotes hold a '>' only in a value.
      {"1 < 2 <3", {{T, "1 < 2 <3"}}},
      {"<a title=\"x>y\" b='>'>t", {{G, "<a title=\"x>y\" b='>'>"}, {T, "t"}}},
      {"<a b\"c>d\">", {{G, "<a b\"c>"}, {T, "d\">"}}},
      {"<a =\"x>y\">", {{G, "<a =\"x>"}, {T, "y\">"}}},
      {"<a b/ =\"x>y\">", {{G, "<a b/ =\"x>"}, {T, "y\">"}}},
      {"<a b=c>d>", {{G, "<a b=c>"}, {T, "d>"}}},
      // Comments, including the ones that end at once, doctypes and bogus comments.
      {"x<!-- a > b -->y<!-->z<!--->w", {{T, "x"}, {O, "<!-- a > b -->"}, {T, "y"}, {O, "<!-->"}, {T, "z"}, {O, "<!--->"}, {T, "w"}}},
      {"<!--a--!>b<!DOCTYPE html><?x?></ x></>c", {{O, "<!--a--!>"}, {T, "b"}, {O, "<!DOCTYPE html>"}, {O, "<?x?>"}, {O, "</ x>"}, {O, "</>"}, {T, "c"}}},
      // A script's and a style's content run to their own end tag; a title's is text.
      {"<script>a</b>\"</script >x", {{G, "<script>"}, {O, "a</b>\""}, {G, "</script >"}, {T, "x"}}},
      {"<STYLE>p{}</StYle>", {{G, "<STYLE>"}, {O, "p{}"}, {G, "</StYle>"}}},
      {"<title>a<b>c</title>", {{G, "<title>"}, {T, "a<b>c"}, {G, "</title>"}}},
      {"<plaintext>a</plaintext>", {{G, "<plaintext>"}, {O, "a</plaintext>"}}},
      // An open tag or comment at the end takes the rest.
      {"a<b c=\"d", {{T, "a"}, {G, "<b c=\"d"}}},
      {"a<!-- b", {{T, "a"}, {O, "<!-- b"}}},
      {"a<", {{T, "a<"}}},
  };
  for (const auto& [html, expected] : cases) {
    Parts parts;
    for_each_html_part(html, [&](HtmlPart kind, std::string_view part) { parts.emplace_back(kind, std::string(part)); });
    EXPECT_EQ(parts, expected) << html;
  }
}

}  // namespace
}  // namespace shell
