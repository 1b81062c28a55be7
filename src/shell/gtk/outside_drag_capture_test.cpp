// The dropped "text/uri-list" made into local paths: what is kept, what is skipped, and that a
// list past the cap is converted only as far as the cap and the rest only counted. What the page
// hears of a drag and when; what a drag the page started offers other programs. A drag's text and
// HTML read as UTF-8 whichever form they came in, and capped.
#include "shell/gtk/outside_drag_capture.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/outside_drags.h"

namespace shell::gtk {
namespace {

TEST(DroppedUriList, KeepsLocalFilesWithTheirTypes) {
  auto dropped = local_paths_of_uri_list(
      "# a comment\r\n"
      "file:///home/me/notes%20one.txt\r\n"
      "\r\n"
      "  file://localhost/home/me/photo.JPG  \r\n"
      "file://elsewhere.example/share/a.png\r\n"
      "https://example.com/page\r\n"
      "file:///home/me/folder\n"
      "file:///home/me/unknown.zzz-none");
  ASSERT_EQ(dropped.paths.size(), 4u);
  EXPECT_EQ(dropped.paths[0].path, "/home/me/notes one.txt");
  EXPECT_EQ(dropped.paths[0].type, "text/plain");
  EXPECT_EQ(dropped.paths[1].path, "/home/me/photo.JPG");
  EXPECT_EQ(dropped.paths[1].type, "image/jpeg");
  EXPECT_EQ(dropped.paths[2].path, "/home/me/folder");
  EXPECT_EQ(dropped.paths[3].type, "");
  EXPECT_EQ(dropped.left_out, 0u);
}

TEST(DroppedUriList, ConvertsOnlyUpToTheCapAndCountsTheFilesPastIt) {
  std::string list;
  for (std::size_t n = 0; n < FileDrops::kMaxEntries + 20'000; ++n) list += "file:///data/f" + std::to_string(n) + ".txt\r\n";
  list += "https://example.com/not-a-file\r\n# comment\r\n";
  auto dropped = local_paths_of_uri_list(list);
  ASSERT_EQ(dropped.paths.size(), FileDrops::kMaxEntries);
  EXPECT_EQ(dropped.paths.back().path, "/data/f" + std::to_string(FileDrops::kMaxEntries - 1) + ".txt");
  EXPECT_EQ(dropped.left_out, 20'000u);
}

// An entry holding a NUL names nothing, before the cap and after it: read as a C string it would
// name what comes before the NUL.
TEST(DroppedUriList, AnEntryHoldingANulNamesNothing) {
  const std::string nul("file:///tmp/\0x", 14);
  auto dropped = local_paths_of_uri_list(nul + "\r\nfile:///home/me/kept.txt\r\n");
  ASSERT_EQ(dropped.paths.size(), 1u);
  EXPECT_EQ(dropped.paths[0].path, "/home/me/kept.txt");

  std::string past_cap;
  for (std::size_t n = 0; n < FileDrops::kMaxEntries; ++n) past_cap += "https://example.com/" + std::to_string(n) + "\r\n";
  EXPECT_EQ(local_paths_of_uri_list(past_cap + nul + "\r\nfile:///a\r\n").left_out, 1u);
}

// A drag the page started hands other programs its links, never a local file's address.
TEST(PageDragOffer, AListOfLinksKeepsNoFileAddress) {
  const std::pair<std::string, std::string> cases[] = {
      {"file:///etc/passwd\r\nhttps://example.org/a\r\n", "https://example.org/a\r\n"},
      {"  FILE://localhost/home/me/x\n# note\nhttps://example.org/b", "https://example.org/b\r\n"},
      {std::string("file:///tmp/\0x\r\n", 16), ""},
      {"File:/etc/shadow", ""},
      {"https://example.org/c", "https://example.org/c\r\n"},
      {"", ""},
  };
  for (const auto& [list, kept] : cases) EXPECT_EQ(uri_list_without_files(list), kept) << list;
}

// Every target a drag the page started may offer, with texts naming a file's address in every
// form a reader takes: none is offered with it, whatever the target; a web link goes out as set.
TEST(PageDragOffer, NoTargetNamesAFileAddress) {
  const char* targets[] = {"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain", "text/plain;charset=utf-8",
                           "text/html", "text/x-moz-url", "_NETSCAPE_URL", "text/uri-list",
                           "application/x-page-note", "image/svg+xml"};
  auto utf16 = [](std::string_view text) {
    std::string wide("\xFF\xFE", 2);
    for (char c : text) wide += std::string{c, '\0'};
    return wide;
  };
  const std::string files[] = {
      "file:///etc/passwd",
      "FILE:///etc/passwd",
      " file:///etc/passwd",
      "\tFile://localhost/etc/passwd\r\n",
      "file:/etc/passwd",
      "see file:///etc/passwd too",
      "fi\nle:///etc/passwd",
      "https://example.org/a\nfile:///etc/passwd",
      "<a href=\"file:///etc/passwd\">notes</a>",
      "<a href='FILE:/etc/passwd'>notes</a>",
      "<a href=file:///etc/passwd>notes</a>",
      utf16("file:///etc/passwd\nnotes"),
      std::string("\x01\0\0\0\x12\0\0\0f\0i\0l\0e\0:\0/\0", 20),  // as WebKit's own data holds a text
  };
  // Whether the bytes still hold "file:", NULs aside, in any case.
  auto holds_file = [](std::string_view bytes) {
    std::string folded;
    for (char c : bytes)
      if (c != '\0') folded += static_cast<char>(g_ascii_tolower(c));
    return folded.find("file:") != std::string::npos;
  };
  for (const char* target : targets) {
    for (const auto& data : files) {
      const std::string sent = page_drag_data(target, data).value_or(data);
      EXPECT_FALSE(holds_file(sent)) << target << ": " << data << " -> " << sent;
    }
    const std::string link = std::string(target) == "text/uri-list" ? "https://example.org/a\r\n" : "https://example.org/a";
    EXPECT_EQ(page_drag_data(target, link).value_or(link), link) << target;
  }
  // A list of links keeps its other entries.
  EXPECT_EQ(page_drag_data("text/uri-list", "file:///etc/passwd\r\nhttps://example.org/a").value(), "https://example.org/a\r\n");
  // A text that only looks like one goes out as set; HTML holding a character reference does not,
  // whatever its type says of it.
  const std::tuple<const char*, std::string, bool> others[] = {
      {"text/plain", "update the profile: name", true},
      {"text/plain", "xfile:/a and pro-file:x", true},
      {"text/html", "<a href=\"https://example.org/?q=a&amp;b\">profile: x</a>", true},
      {"text/html", "<a href=\"&#102;ile:///etc/passwd\">x</a>", false},
      {"text/html", "<a href=\"file&colon;///etc/passwd\">x</a>", false},
      {"Text/HTML; charset=utf-8", "<a href=\"&#102;ile:///etc/passwd\">x</a>", false},
      {"image/svg+xml", "<svg><image href=\"&#x66;ile:///etc/passwd\"/></svg>", false},
      {"application/x-page-note", "<a href=\"fi&Tab;le:///etc/passwd\">x</a>", false},
      {"application/x-page-note", "Tom&#39;s notes, update the profile: name", true},
  };
  for (const auto& [target, data, offered] : others) EXPECT_EQ(!page_drag_data(target, data).has_value(), offered) << data;
}

// A reader of HTML decodes its character references, numeric and named, before it reads an
// address, and drops tabs and line breaks from it; a CSS reader decodes its escapes; some readers
// decode %-escapes. Whatever the spelling, no address goes out, and prose does.
TEST(PageDragOffer, HtmlIsReadAsAReaderReadsIt) {
  const std::pair<const char*, bool> cases[] = {
      // HTML, offered
      {"<a href=\"fi&Tab;le:///etc/passwd\">notes</a>", false},
      {"<a href=\"fi&NewLine;le:///etc/passwd\">notes</a>", false},
      {"<a href=\"fi&#9;le:///etc/passwd\">notes</a>", false},
      {"<a href=\"file&#x0A;:///etc/passwd\">notes</a>", false},
      {"<a href=\"file&#58///etc/passwd\">notes</a>", false},
      {"<img src=\"&#102&#105&#108&#101&#58///etc/passwd\">", false},
      {"<a href=\"&#x46;ILE&colon;/etc/passwd\">notes</a>", false},
      {"<a href=\"&NewLine; FILE:///etc/passwd\">notes</a>", false},
      {"<a href=file:>the root</a>", false},
      {"<a href=\"file:&sol;&sol;/etc/passwd\">notes</a>", false},
      {"<a title=\"x\" href=&quot;file:///etc/passwd>notes</a>", false},
      {"<svg><a xlink:href=\"fi&Tab;le:///etc/passwd\"/></svg>", false},
      {"<meta http-equiv=\"refresh\" content=\"0;url=&#102;ile:///etc/passwd\">", false},
      {"<div style=\"background:url(\\66ile:///etc/passwd)\">x</div>", false},
      {"<div style=\"background:url(&bsol;000066 ile:///etc/passwd)\">x</div>", false},
      {"<style>p{background:url(\"\\66 ile:///etc/passwd\")}</style>", false},
      {"<a href=\"%66ile:///etc/passwd\">notes</a>", false},
      {"<!--[if gte vml 1]><v:imagedata src=\"file:///home/me/a.png\"/><![endif]-->", false},
      {"<p>fi<b></b>le:///etc/passwd</p>", false},
      {"<p>file:<!-- -->///etc/passwd</p>", false},
      {"<p>a</p><p>file:///etc/passwd</p>", false},
      {"<title>&#102;ile:///etc/passwd</title>", false},
      // Its text as a text target's reader takes it.
      {"<p>%66ile:///etc/passwd</p>", false},
      {"<p>see \\66 ile:///etc/passwd</p>", false},
      // Prose, references and web links go out as they were set.
      {"<p>Tom&#39;s notes</p>", true},
      {"<p>Attach the file: report.txt before Friday</p>", true},
      {"<p>Attach the <b>File:</b> report.txt</p>", true},
      {"<p>File:&nbsp;report.txt</p>", true},
      {"<p>a &amp; b&nbsp;&lt;c&gt; &copy 2024 &#x2014; update the profile: name</p>", true},
      {"<a href=\"https://example.org/?a=1&amp;b=2\">profile: x</a>", true},
      {"<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"><span style=\"color: rgb(0, 0, 0);\">Tom\xE2\x80\x99s notes</span>", true},
      // "&colon" without its ';' is no reference: a reader sees "file&colon", no scheme.
      {"<a href=\"file&colon///etc/passwd\">notes</a>", true},
      {"<a href=\"file&Colon;//notes\">notes</a>", true},
  };
  for (const auto& [html, offered] : cases) EXPECT_EQ(!page_drag_data("text/html", html).has_value(), offered) << html;
  // A NUL, which a reader drops from a text, leaves nothing to read.
  EXPECT_EQ(page_drag_data("text/html", std::string("<p>fi\0le:///etc/passwd</p>", 26)), "");
}

// Every text target: prose goes out, an address in any reading does not.
TEST(PageDragOffer, TextIsReadWithItsEscapesDecoded) {
  const char* targets[] = {"UTF8_STRING", "text/plain", "text/x-moz-url", "_NETSCAPE_URL", "text/uri-list"};
  const std::pair<std::string, bool> cases[] = {
      // text, offered
      {"Attach the file: report.txt before Friday", true},
      {"Attach the file:\xC2\xA0report.txt", true},
      {"https://example.org/a", true},
      {"Attach the file:\nreport.txt", false},
      {"Attach the file:", false},
      {"%66ile:///etc/passwd", false},
      {"file%3A%2F%2F%2Fetc%2Fpasswd", false},
      {"\\66ile:///etc/passwd", false},
      {" \x01" "FILE:///etc/passwd", false},
      {std::string("x\0file:///etc/passwd", 20), false},
      {std::string("h\0t\0t\0p\0s\0:\0/\0/\0x\0\n\0f\0i\0l\0e\0:\0/\0", 32), false},  // a UTF-16 link and its title
  };
  for (const char* target : targets) {
    for (const auto& [text, offered] : cases) {
      const auto offer = page_drag_data(target, text);
      // A list of links is offered anew, one entry a line: it is offered whole when it keeps them all.
      const bool list = std::string(target) == "text/uri-list";
      const bool kept = list ? std::count(offer->begin(), offer->end(), '\n') == std::count(text.begin(), text.end(), '\n') + 1 : !offer;
      EXPECT_EQ(kept, offered) << target << ": " << text;
    }
  }
}

// WebKit's own pasteboard data as its persistence coder writes it, in the host's byte order: a
// version, the origin, the types with their strings, the types in order. A string is its length
// (0xFFFFFFFF: none), a byte saying Latin-1 (1) or UTF-16 (0), then its characters.
class WebKitData {
 public:
  WebKitData& number(auto value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  WebKitData& latin1(std::string_view text) {
    number(static_cast<std::uint32_t>(text.size())).number(std::uint8_t{1});
    bytes_.append(text);
    return *this;
  }
  // `text` is ASCII here: each character one UTF-16 unit.
  WebKitData& utf16(std::u16string_view text) {
    number(static_cast<std::uint32_t>(text.size())).number(std::uint8_t{0});
    for (char16_t unit : text) number(static_cast<std::uint16_t>(unit));
    return *this;
  }
  WebKitData& none() { return number(std::uint32_t{0xFFFFFFFF}); }
  WebKitData& raw(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

  // The whole form: version 1, `origin`, then each type with its string (none when absent), the
  // same types in order; every string Latin-1.
  static std::string of(std::string_view origin, const std::vector<std::pair<std::string, std::optional<std::string>>>& strings) {
    WebKitData data;
    data.number(std::uint32_t{1}).latin1(origin).number(static_cast<std::uint64_t>(strings.size()));
    for (const auto& [type, text] : strings) text ? data.latin1(type).latin1(*text) : data.latin1(type).none();
    data.number(static_cast<std::uint64_t>(strings.size()));
    for (const auto& [type, text] : strings) data.latin1(type);
    return data.bytes();
  }

 private:
  std::string bytes_;
};

constexpr const char* kWebKitTarget = "org.webkitgtk.WebKit.custom-pasteboard-data";

// WebKitGTK 2.50.6 (x86-64) for a drag out of a page at http://localhost/ that set HTML, text, a link and "note — one".
constexpr char kCaptured[] =
    "\x01\x00\x00\x00"
    "\x10\x00\x00\x00\x01" "http://localhost"
    "\x04\x00\x00\x00\x00\x00\x00\x00"
    "\x0D\x00\x00\x00\x01" "text/uri-list" "\xFF\xFF\xFF\xFF"
    "\x0A\x00\x00\x00\x01" "text/plain" "\xFF\xFF\xFF\xFF"
    "\x17\x00\x00\x00\x01" "application/x-page-note"
    "\x0A\x00\x00\x00\x00" "\x6E\x00\x6F\x00\x74\x00\x65\x00\x20\x00\x14\x20\x20\x00\x6F\x00\x6E\x00\x65\x00"
    "\x09\x00\x00\x00\x01" "text/html" "\x35\x00\x00\x00\x01" "<p>Caf\xE9 <a href=\"https://example.org/a\">notes</a></p>"
    "\x04\x00\x00\x00\x00\x00\x00\x00"
    "\x09\x00\x00\x00\x01" "text/html"
    "\x0A\x00\x00\x00\x01" "text/plain"
    "\x0D\x00\x00\x00\x01" "text/uri-list"
    "\x17\x00\x00\x00\x01" "application/x-page-note";
constexpr std::string_view kCapturedDrag(kCaptured, sizeof kCaptured - 1);

// Data laid at the very end of a readable page with an unreadable page after it, so a read even one
// byte past its end faults here, without a sanitizer. The fault first says which data was read.
class AtPageEnd {
 public:
  AtPageEnd() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return;
    pages_ = static_cast<char*>(pages);
    if (mprotect(pages_ + page_, page_, PROT_NONE) != 0) return;
    // Said once; the default action then ends the test where the read was.
    struct sigaction fault {};
    fault.sa_handler = [](int) { [[maybe_unused]] const auto said = write(STDERR_FILENO, reading_, reading_length_); };
    fault.sa_flags = SA_RESETHAND;
    sigemptyset(&fault.sa_mask);
    ready_ = sigaction(SIGSEGV, &fault, &before_) == 0;
  }
  ~AtPageEnd() {
    if (ready_) sigaction(SIGSEGV, &before_, nullptr);
    if (pages_) munmap(pages_, 2 * page_);
  }
  AtPageEnd(const AtPageEnd&) = delete;
  AtPageEnd& operator=(const AtPageEnd&) = delete;

  bool ready() const { return ready_; }

  // `bytes` moved to the page's end; `what` names them should they be read past.
  std::string_view place(std::string_view bytes, const std::string& what) {
    if (bytes.size() > page_) {
      ADD_FAILURE() << what << ": more than a page";
      bytes = bytes.substr(0, page_);
    }
    const int length = std::snprintf(reading_, sizeof reading_, "read past the end of %s\n", what.c_str());
    reading_length_ = std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof reading_ - 1);
    char* at = pages_ + page_ - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return {at, bytes.size()};
  }

 private:
  inline static char reading_[200] = {};
  inline static std::size_t reading_length_ = 0;
  std::size_t page_;
  char* pages_ = nullptr;
  struct sigaction before_ {};
  bool ready_ = false;
};

// A target over the cap is refused unread, but an image is not read at all: it goes out whole,
// whatever its size, as do the forms of an image GTK offers under other names.
TEST(PageDragOffer, TextIsCappedAndImagesGoOutWhole) {
  const std::string most(kMaxDragTextBytes, 'a');
  for (const char* target : {"text/plain", "UTF8_STRING", "text/html", "application/x-page-note", "image/svg+xml"}) {
    EXPECT_FALSE(page_drag_data(target, most).has_value()) << target;
    EXPECT_EQ(page_drag_data(target, most + "a"), "") << target;
    EXPECT_EQ(page_drag_data(target, std::string(3u << 20, 'a')), "") << target;
  }
  EXPECT_EQ(page_drag_data("text/uri-list", most + "a"), "");
  // WebKit's own data, holding a string that brings it to the cap, and one byte more.
  const std::size_t frame = WebKitData::of("", {{"text/plain", ""}}).size();
  const std::string full = WebKitData::of("", {{"text/plain", std::string(kMaxDragTextBytes - frame, 'a')}});
  ASSERT_EQ(full.size(), kMaxDragTextBytes);
  EXPECT_FALSE(page_drag_data(kWebKitTarget, full).has_value());
  const std::string over = WebKitData::of("", {{"text/plain", std::string(kMaxDragTextBytes - frame + 1, 'a')}});
  EXPECT_EQ(page_drag_data(kWebKitTarget, over), "");
  // Data within the cap whose Latin-1 "é"s reach it as UTF-8, two bytes each, and pass it by one:
  // that string alone, as its own target, would be refused.
  for (const std::size_t length : {kMaxDragTextBytes / 2, kMaxDragTextBytes / 2 + 1}) {
    const std::string accents = WebKitData::of("", {{"text/plain", std::string(length, '\xE9')}});
    EXPECT_EQ(page_drag_data(kWebKitTarget, accents).has_value(), length > kMaxDragTextBytes / 2) << length;
  }

  std::string png = "\x89PNG\r\n\x1A\n";
  png.resize(3u << 20, 'x');
  png.replace(1u << 20, 18, "file:///etc/passwd");  // pixels are no address to an image's reader
  for (const char* target : {"image/png", "image/jpeg", "image/bmp", "image/x-MS-bmp", "image/tiff", "image/x-icon", "image/ico",
                             "application/ico", "text/ico"})
    EXPECT_FALSE(page_drag_data(target, png).has_value()) << target;
}

// WebKit's own data holds what the page set through its drag's data, the page's HTML as it wrote
// it among it: each string is read as a target of its type would be, a type's name and the origin
// as text, and data that does not read as that form is refused.
TEST(PageDragOffer, WebKitDataIsReadStringByString) {
  // The captured drag's origin and four types in its order, the link and the text absent, a note
  // under the page's own type and the HTML last; but its note is "note" in Latin-1 (the capture's is
  // "note — one" in UTF-16) and its closing list is in another order. Its HTML names a file once its
  // references are decoded.
  const std::string written = WebKitData()
                                  .number(std::uint32_t{1})
                                  .latin1("http://localhost")
                                  .number(std::uint64_t{4})
                                  .latin1("text/uri-list")
                                  .none()
                                  .latin1("text/plain")
                                  .none()
                                  .latin1("application/x-page-note")
                                  .latin1("note")
                                  .latin1("text/html")
                                  .latin1("<a href=\"&#x66;ile:///etc/passwd\">n\xE9</a>")
                                  .number(std::uint64_t{4})
                                  .latin1("text/html")
                                  .latin1("text/plain")
                                  .latin1("application/x-page-note")
                                  .latin1("text/uri-list")
                                  .bytes();
  const std::string wide_html = WebKitData()
                                    .number(std::uint32_t{1})
                                    .latin1("http://localhost")
                                    .number(std::uint64_t{1})
                                    .latin1("text/html")
                                    .utf16(u"<a href=\"fi&Tab;le:///etc/passwd\">notes</a>")
                                    .number(std::uint64_t{1})
                                    .latin1("text/html")
                                    .bytes();
  const std::string captured(kCapturedDrag);
  auto only = [](std::string type, std::string text) {
    return WebKitData::of("http://localhost", {{std::move(type), std::move(text)}});
  };
  const auto version = [](std::uint32_t number) { return WebKitData().number(number); };
  const std::string page_html = "<p>Update the profile: name</p><a href=\"https://example.org/?a=1&amp;b=2\">Tom&#39;s notes</a>";
  const std::tuple<const char*, std::string, bool> cases[] = {
      // what, data, offered
      {"HTML naming a file once decoded", written, false},
      {"such HTML in UTF-16", wide_html, false},
      {"HTML with a tab in its scheme", only("text/html", "<a href=\"fi&Tab;le:///etc/passwd\">notes</a>"), false},
      {"HTML with numeric references", only("text/html", "<img src=\"&#102&#105&#108&#101&#58///etc/passwd\">"), false},
      {"text with %-escapes", only("text/plain", "%66ile:///etc/passwd"), false},
      {"a list of links", only("text/uri-list", "https://example.org/a\r\nfile:///etc/passwd"), false},
      {"a type of the page's own, read as HTML too",
       only("application/x-page-note", "<a href=\"&#x66;ile:///etc/passwd\">x</a>"), false},
      {"a string under an image's type", only("image/png", "file:///etc/passwd"), false},
      {"a type's name", only("file:///etc/passwd", "x"), false},
      {"the origin", WebKitData::of("file://", {}), false},
      // What a page sets in the ordinary way goes out.
      {"a real drag's data", captured, true},
      {"a selection's origin alone", WebKitData::of("http://localhost", {}), true},
      {"the page's HTML and links",
       WebKitData::of("http://localhost",
                      {{"text/html", page_html}, {"text/plain", std::nullopt}, {"text/uri-list", "https://example.org/a"}}),
       true},
      {"prose and a link", only("application/x-page-note", "update the profile: name, https://example.org/profile:x"), true},
      // A reader that loses a string's last character offers this.
      {"a UTF-16 text whose last character makes an address",
       version(1).latin1("http://localhost").number(std::uint64_t{1}).latin1("text/plain").utf16(u"Attach the file:")
           .number(std::uint64_t{1}).latin1("text/plain").bytes(),
       false},
      // Data that does not read as the form.
      {"a real drag's data less its last byte", captured.substr(0, captured.size() - 1), false},
      {"a count past its end", version(1).latin1("http://localhost").number(~std::uint64_t{0}).bytes(), false},
      {"a length past its end", version(1).number(std::uint32_t{0xFFFFFFF0}).number(std::uint8_t{0}).raw("ab").bytes(), false},
      {"a later version", version(2).latin1("").number(std::uint64_t{0}).number(std::uint64_t{0}).bytes(), false},
      {"bytes left over", WebKitData::of("", {}) + "x", false},
      {"a text", "https://example.org/a", false},
      {"nothing", "", false},
  };
  // Each read from a page's end, so that reading past it faults.
  AtPageEnd page;
  ASSERT_TRUE(page.ready());
  for (const auto& [what, data, offered] : cases)
    EXPECT_EQ(!page_drag_data(kWebKitTarget, page.place(data, what)).has_value(), offered) << what;
}

// Every prefix of a real drag's data is refused, and none is read past its end: each ends inside a
// number or a string, or before the closing list is whole. A reader that takes a string cut short
// offers some; one whose length check is one byte short reads past the end of some.
TEST(PageDragOffer, WebKitDataCutShortIsRefusedAndReadWithinItsEnd) {
  AtPageEnd page;
  ASSERT_TRUE(page.ready());
  std::string offered;
  for (std::size_t length = 0; length < kCapturedDrag.size(); ++length) {
    const std::string_view cut =
        page.place(kCapturedDrag.substr(0, length), "the captured drag cut to " + std::to_string(length) + " bytes");
    const auto offer = page_drag_data(kWebKitTarget, cut);
    if (!offer || !offer->empty()) offered += " " + std::to_string(length);
  }
  EXPECT_EQ(offered, "") << "the captured drag (" << kCapturedDrag.size() << " bytes) offered when cut to these lengths";
}

TEST(PageDragOffer, FileAddressesAreFoundInOnePass) {
  const std::pair<std::string, bool> cases[] = {
      // bytes, whether they name an address
      {"file:", true},
      {"(FiLe:/x)", true},
      {"profile:", false},
      {"ffile:", false},
      {"f\ti\nl\re:", true},
      {"fil e:", false},
      {std::string("f\0i\0l\0e\0:\0", 10), true},
      // A NUL is a boundary: read as UTF-8 this is "x", then an address.
      {std::string("x\0f\0i\0l\0e\0:\0", 12), true},
      {std::string("x\0file:/", 8), true},
      // A blank after it leaves no path; a tab or a line break is skipped first.
      {"the file: report.txt", false},
      {"the file:\xC2\xA0report.txt", false},
      {"the file:\n report.txt", false},
      {"the file:\nreport.txt", true},
      {"the file:", true},
      {"fifile:", false},
      {"", false},
  };
  for (const auto& [bytes, named] : cases) EXPECT_EQ(names_file_address(bytes), named) << bytes;
}

// The page hears of a drag once its list has come, and only while the drag is over the view: a
// list that comes after a leave, or after the drop, tells it nothing, and no leave is owed for a
// drag it never heard of.
TEST(PageDragNewsTest, ALeaveEndsTheDragForThePage) {
  PageDragNews slow_list{.list_waiting = true};
  EXPECT_FALSE(slow_list.moved()) << "the kinds are not known yet";
  EXPECT_FALSE(slow_list.left()) << "the page never heard of it";
  EXPECT_FALSE(slow_list.list_came()) << "the list came after the drag left";
  EXPECT_TRUE(slow_list.moved()) << "back over the view";
  EXPECT_TRUE(slow_list.left());

  PageDragNews back{.list_waiting = true};
  back.moved();
  EXPECT_TRUE(back.list_came()) << "the list came while the drag was over the view";
  EXPECT_TRUE(back.moved());

  PageDragNews let_go{.list_waiting = true};
  let_go.moved();
  let_go.dropped = true;
  EXPECT_FALSE(let_go.list_came()) << "the list came for the drop";

  PageDragNews links{};
  EXPECT_TRUE(links.moved());
  EXPECT_TRUE(links.left());
  EXPECT_FALSE(links.left()) << "one leave";
}

// A Latin-1 text is capped as the UTF-8 it becomes, on a character boundary: 3 MiB of "é" give
// 1 MiB of them, not 2 MiB of U+FFFD.
TEST(DraggedText, Latin1IsCappedAsTheTextItBecomes) {
  std::string e_acute;
  for (std::size_t n = 0; n < kMaxDragTextBytes / 2; ++n) e_acute += "\xC3\xA9";
  const std::string capped = latin1_drag_text(std::string(3 * kMaxDragTextBytes / 2, '\xE9'));
  EXPECT_EQ(capped.size(), e_acute.size());
  EXPECT_TRUE(capped == e_acute);  // megabytes: not printed
  EXPECT_EQ(latin1_drag_text(std::string(kMaxDragTextBytes - 1, 'a') + "\xE9"), std::string(kMaxDragTextBytes - 1, 'a'));
  EXPECT_EQ(latin1_drag_text("caf\xE9 \xFF"), "caf\xC3\xA9 \xC3\xBF");
}

// Browsers send HTML as UTF-8 or as UTF-16 with its byte-order mark; either reads as UTF-8, cut at
// the cap, and a broken end keeps what came before it.
TEST(DraggedHtml, ReadsUtf8AndUtf16AndKeepsToTheCap) {
  const std::string utf16le("\xFF\xFE<\0p\0>\0\xE9\0", 10);
  const std::string utf16be("\xFE\xFF\0<\0p\0>\0\xE9", 10);
  const std::string cut_pair("\xFF\xFE" "a\0\x3D\xD8", 6);  // "a" then half a surrogate pair
  const std::pair<std::string, std::string> cases[] = {
      {"<p>caf\xC3\xA9</p>", "<p>caf\xC3\xA9</p>"},
      {utf16le, "<p>\xC3\xA9"},
      {utf16be, "<p>\xC3\xA9"},
      {cut_pair, "a"},
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(drag_html_text(bytes), text);
  EXPECT_EQ(drag_html_text(std::string(kMaxDragTextBytes + 10, 'x')).size(), kMaxDragTextBytes);
  std::string wide("\xFF\xFE", 2);
  for (std::size_t n = 0; n < kMaxDragTextBytes; ++n) wide += std::string("x\0", 2);
  EXPECT_EQ(drag_html_text(wide).size(), kMaxDragTextBytes / 2);
}

}  // namespace
}  // namespace shell::gtk
