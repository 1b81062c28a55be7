#include "shell/html_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "shell/utf8.h"

namespace shell {
namespace {

struct NamedReference {
  std::string_view name;  // without the '&'; with the ';' when the reference needs one
  char32_t first;
  char32_t second;  // 0: one character
};

constexpr NamedReference kNamedReferences[] = {
#include "shell/html_named_references.inc"
};

constexpr std::size_t longest_name(bool needs_semicolon) {
  std::size_t longest = 0;
  for (const NamedReference& entry : kNamedReferences)
    if (entry.name.ends_with(';') == needs_semicolon) longest = std::max(longest, entry.name.size());
  return longest;
}
static_assert(std::is_sorted(std::begin(kNamedReferences), std::end(kNamedReferences),
                             [](const NamedReference& a, const NamedReference& b) { return a.name < b.name; }));
// Letters and digits of the longest name, and of the longest one that needs no ';'.
constexpr std::size_t kLongestName = longest_name(true) - 1;
constexpr std::size_t kLongestLegacyName = longest_name(false);

const NamedReference* named_reference(std::string_view name) {
  auto found = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
                                [](const NamedReference& entry, std::string_view wanted) { return entry.name < wanted; });
  return found != std::end(kNamedReferences) && found->name == name ? found : nullptr;
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What a numeric reference's number stands for: the standard maps the C1 range as Windows-1252
// and NUL, surrogates and numbers past Unicode to U+FFFD.
char32_t numeric_character(std::uint32_t number) {
  static constexpr std::array<char32_t, 32> kC1 = {
      0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
      0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) return 0xFFFD;
  if (number >= 0x80 && number <= 0x9F) return kC1[number - 0x80];
  return number;
}

// The reference at `text` (which starts with '&'): appends what it stands for and returns how many
// bytes it took, or 0 when there is none.
std::size_t decode_reference(std::string_view text, std::string& out) {
  if (text.size() > 1 && text[1] == '#') {
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    std::size_t at = hex ? 3 : 2;
    const std::size_t first_digit = at;
    std::uint32_t number = 0;
    for (int digit; at < text.size() && (digit = digit_value(text[at], hex)) >= 0; ++at)
      number = std::min<std::uint32_t>(number * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
    if (at == first_digit) return 0;
    if (at < text.size() && text[at] == ';') ++at;
    append_utf8(out, numeric_character(number));
    return at;
  }
  // The letters and digits after the '&', as many as the longest name has and one more.
  std::size_t letters = 0;
  while (1 + letters < text.size() && letters <= kLongestName && is_ascii_alnum(text[1 + letters])) ++letters;
  const NamedReference* found = nullptr;
  std::size_t taken = 0;
  if (letters <= kLongestName && 1 + letters < text.size() && text[1 + letters] == ';') {
    found = named_reference(text.substr(1, letters + 1));
    taken = letters + 2;
  }
  // Without the ';' only a legacy name matches, and the longest one wins.
  for (std::size_t length = std::min(letters, kLongestLegacyName); !found && length > 0; --length) {
    found = named_reference(text.substr(1, length));
    taken = length + 1;
  }
  if (!found) return 0;
  append_utf8(out, found->first);
  if (found->second != 0) append_utf8(out, found->second);
  return taken;
}

// Where the content of a raw text element (`name`, lower case) ends: at "</name" followed by a
// space, '/' or '>', or at the end of `html`.
std::size_t raw_text_end(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
    const std::size_t after = at + 2 + name.size();
    if (after >= html.size()) break;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = ascii_lower(html[at + 2 + i]) == name[i];
    if (same && (is_html_space(html[after]) || html[after] == '/' || html[after] == '>')) return at;
  }
  return html.size();
}

// The end of the tag that starts at `html[from]` ('<'), past its '>' (or the end of `html`), and
// its name in lower case (cut at kLongestName letters: no longer name is looked at). The
// attribute states of the standard's tokenizer: a quote opens a value only where a value starts.
std::size_t tag_end(std::string_view html, std::size_t from, std::string& name) {
  std::size_t at = from + 1;
  if (at < html.size() && html[at] == '/') ++at;
  for (; at < html.size() && !is_html_space(html[at]) && html[at] != '/' && html[at] != '>'; ++at)
    if (name.size() < kLongestName) name += ascii_lower(html[at]);
  // A '/' is a self-closing mark, after which a new name may start.
  enum { before_name, in_name, after_name, before_value } state = before_name;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '>') return at + 1;
    switch (state) {
      case before_name:
        if (!is_html_space(c) && c != '/') state = in_name;  // '=' here starts a name
        break;
      case in_name:
        if (c == '=') state = before_value;
        else if (c == '/') state = before_name;
        else if (is_html_space(c)) state = after_name;
        break;
      case after_name:
        if (c == '=') state = before_value;
        else if (c == '/') state = before_name;
        else if (!is_html_space(c)) state = in_name;
        break;
      case before_value:
        if (c == '"' || c == '\'') {
          const std::size_t close = html.find(c, at + 1);
          if (close == std::string_view::npos) return html.size();
          at = close;
          state = before_name;
        } else if (!is_html_space(c)) {
          while (at + 1 < html.size() && !is_html_space(html[at + 1]) && html[at + 1] != '>') ++at;
          state = before_name;
        }
        break;
    }
    ++at;
  }
  return html.size();
}

// The end of a comment that starts at `html[from]` ("<!--"), past its "-->" or "--!>"; "<!-->"
// and "<!--->" end at once.
std::size_t comment_end(std::string_view html, std::size_t from) {
  const std::size_t body = from + 4;
  if (html.substr(body, 1) == ">") return body + 1;
  if (html.substr(body, 2) == "->") return body + 2;
  for (std::size_t dashes = html.find("--", body); dashes != std::string_view::npos; dashes = html.find("--", dashes + 1)) {
    if (html.substr(dashes + 2, 1) == ">") return dashes + 3;
    if (html.substr(dashes + 2, 2) == "!>") return dashes + 4;
  }
  return html.size();
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string decode_html_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  decode_html_references(text, out);
  return out;
}

void decode_html_references(std::string_view text, std::string& out) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t amp = text.find('&', at);
    out.append(text.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
    if (amp == std::string_view::npos) break;
    const std::size_t taken = decode_reference(text.substr(amp), out);
    if (taken == 0) out += '&';
    at = amp + std::max<std::size_t>(taken, 1);
  }
}

void for_each_html_part(std::string_view html, const std::function<void(HtmlPart, std::string_view)>& part) {
  std::size_t text_from = 0;
  auto emit = [&](HtmlPart kind, std::size_t from, std::size_t to) {
    if (to > from) part(kind, html.substr(from, to - from));
  };
  for (std::size_t at = html.find('<'); at != std::string_view::npos && at + 1 < html.size(); at = html.find('<', at)) {
    const char next = html[at + 1];
    std::size_t end = 0;
    HtmlPart kind = HtmlPart::other;
    std::string name;
    if (is_ascii_letter(next) || (next == '/' && at + 2 < html.size() && is_ascii_letter(html[at + 2]))) {
      end = tag_end(html, at, name);
      kind = HtmlPart::tag;
    } else if (html.substr(at, 4) == "<!--") {
      end = comment_end(html, at);
    } else if (next == '!' || next == '?' || next == '/') {
      // A doctype, a bogus comment, or "</>" (which is nothing): up to the next '>'.
      const std::size_t close = html.find('>', at + 1);
      end = close == std::string_view::npos ? html.size() : close + 1;
    } else {
      ++at;  // a '<' that opens nothing is text
      continue;
    }
    emit(HtmlPart::text, text_from, at);
    emit(kind, at, end);
    at = text_from = end;
    if (kind != HtmlPart::tag || next == '/') continue;
    if (name == "plaintext") {
      emit(HtmlPart::other, end, html.size());
      return;
    }
    const bool raw = one_of(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript"});
    if (raw || one_of(name, {"title", "textarea"})) {
      const std::size_t content_end = raw_text_end(html, end, name);
      emit(raw ? HtmlPart::other : HtmlPart::text, end, content_end);
      at = text_from = content_end;
    }
  }
  emit(HtmlPart::text, text_from, html.size());
}

}  // namespace shell
