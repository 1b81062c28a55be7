// Reads arbitrary bytes as WebKit's own pasteboard data that a drag the page started offers other
// programs, both as they are and as the recipe of data in WebKit's form (written_form). The data is
// refused (an empty answer, never other data) exactly when it does not read as WebKit's form or
// when one of its strings, offered alone as a target of its type, would be refused. The form is
// decoded here again, apart from the reader, and each string is put to page_drag_data on its own
// target, so the check does not lean on the reader's own verdicts.

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/outside_drag_capture.h"
#include "shell/outside_drags.h"

using shell::gtk::page_drag_data;

namespace {

constexpr std::string_view kWebKitTarget = "org.webkitgtk.WebKit.custom-pasteboard-data";
constexpr std::string_view kUnknownTarget = "application/x-fuzz-unknown";

// WebKit's persistence form, in the host's byte order: u32 version (at most 1), the origin, u64 n
// then n pairs of a type and its string, u64 m then m types. A string is a u32 length in characters
// (0xFFFFFFFF: none, read as empty), a byte (1: Latin-1, 0: UTF-16), its characters. Every string
// takes at least 4 bytes, so no count makes a loop longer than the input.
class Form {
 public:
  explicit Form(std::string_view bytes) : rest_(bytes) {}

  template <typename Number>
  bool number(Number& value) {
    if (rest_.size() < sizeof value) return false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return true;
  }

  bool string(std::string& text) {
    text.clear();
    std::uint32_t length = 0;
    std::uint8_t latin1 = 0;
    if (!number(length)) return false;
    if (length == 0xFFFFFFFF) return true;
    if (!number(latin1) || latin1 > 1) return false;
    const std::uint64_t size = std::uint64_t{length} << (latin1 ? 0 : 1);
    if (size > rest_.size()) return false;
    std::vector<gunichar> characters;
    for (std::size_t at = 0; at < size; at += latin1 ? 1 : 2) {
      std::uint16_t unit = static_cast<unsigned char>(rest_[at]);
      if (!latin1) std::memcpy(&unit, rest_.data() + at, 2);
      characters.push_back(unit);
    }
    rest_.remove_prefix(size);
    // Surrogate pairs joined; a lone half stands as U+FFFD.
    for (std::size_t i = 0; i < characters.size(); ++i) {
      gunichar c = characters[i];
      const bool high = c >= 0xD800 && c < 0xDC00;
      if (high && i + 1 < characters.size() && characters[i + 1] >= 0xDC00 && characters[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (characters[++i] - 0xDC00);
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      char utf8[6];
      text.append(utf8, g_unichar_to_utf8(c, utf8));
    }
    return true;
  }

  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

bool refused(std::string_view target, std::string_view text) { return page_drag_data(target, text).has_value(); }

// The target a string of `type` is offered on alone. page_drag_data itself tells which kind a type
// names: an image's target goes out unread, but a string is no image's bytes, so it is read as a
// type of no known kind; a list of links is offered less its file entries, which a list inside
// WebKit's data cannot lose, so it is read whole, as text; WebKit's own target (empty data is no
// form of it) holds no data of that form here, so it too is read as no known kind.
std::string_view own_target(std::string_view type) {
  if (!page_drag_data(type, "file:").has_value()) return kUnknownTarget;
  const auto list = page_drag_data(type, "a:b");
  if (list && !list->empty()) return "text/plain";
  if (refused(type, "")) return kUnknownTarget;
  return type;
}

// Whether the data should be refused: nullopt when it does not read as the form.
std::optional<bool> any_string_refused(std::string_view data) {
  Form form(data);
  std::uint32_t version = 0;
  std::string origin;
  if (!form.number(version) || version > 1 || !form.string(origin)) return std::nullopt;
  bool any = refused("text/plain", origin);
  std::string type;
  std::string text;
  std::uint64_t count = 0;
  if (!form.number(count)) return std::nullopt;
  for (; count > 0; --count) {
    if (!form.string(type) || !form.string(text)) return std::nullopt;
    any = any || refused("text/plain", type) || refused(own_target(type), text);
  }
  if (!form.number(count)) return std::nullopt;
  for (; count > 0; --count) {
    if (!form.string(type)) return std::nullopt;
    any = any || refused("text/plain", type);
  }
  if (!form.at_end()) return std::nullopt;
  return any;
}

std::vector<std::string_view> pieces_of(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t to = text.find('\x1E', from);
    pieces.push_back(text.substr(from, to == std::string_view::npos ? to : to - from));
    if (to == std::string_view::npos) return pieces;
    from = to + 1;
  }
}

// The input read as a recipe: pieces parted by 0x1E make the origin, then types and their strings in
// turn; the types are listed again in order, as WebKit writes them, unless a 0x1D gives the list
// pieces of its own after it. An empty piece is written as no string, one that starts with 0x1F as
// UTF-16 (its other bytes two to a unit), any other as Latin-1. Mutated raw bytes seldom keep
// WebKit's lengths right, so the strings' contents are mostly reached this way.
std::string written_form(std::string_view recipe) {
  const std::size_t list_at = recipe.find('\x1D');
  const auto pieces = pieces_of(recipe.substr(0, list_at));
  const std::size_t pairs = (pieces.size() - 1) / 2;
  std::vector<std::string_view> list;
  for (std::size_t i = 0; i < pairs; ++i) list.push_back(pieces[1 + 2 * i]);
  if (list_at != std::string_view::npos) list = pieces_of(recipe.substr(list_at + 1));

  std::string bytes;
  auto number = [&](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
  auto string = [&](std::string_view piece) {
    if (piece.empty()) return number(std::uint32_t{0xFFFFFFFF});
    const bool wide = piece.front() == '\x1F';
    if (wide) piece = piece.substr(1, (piece.size() - 1) & ~std::size_t{1});
    number(static_cast<std::uint32_t>(wide ? piece.size() / 2 : piece.size()));
    number(static_cast<std::uint8_t>(wide ? 0 : 1));
    bytes.append(piece);
  };
  number(std::uint32_t{1});
  string(pieces[0]);
  number(static_cast<std::uint64_t>(pairs));
  for (std::size_t i = 0; i < pairs; ++i) {
    string(pieces[1 + 2 * i]);
    string(pieces[2 + 2 * i]);
  }
  number(static_cast<std::uint64_t>(list.size()));
  for (std::string_view type : list) string(type);
  return bytes;
}

void check(std::string_view data, bool written) {
  const auto answer = page_drag_data(kWebKitTarget, data);
  if (answer && !answer->empty()) {
    std::fprintf(stderr, "WebKit's data was offered rewritten, not as it is or refused\n");
    std::abort();
  }
  const auto strings = any_string_refused(data);
  if (written && !strings) {
    std::fprintf(stderr, "the data written from the input does not read as WebKit's form\n");
    std::abort();
  }
  const bool due = data.size() > shell::kMaxDragTextBytes || !strings || *strings;
  if (answer.has_value() != due) {
    std::fprintf(stderr, "WebKit's data%s %s, but it %s\n", written ? " written from the input" : "", answer ? "refused" : "offered",
                 !strings ? "does not read as the form" : *strings ? "holds a string refused alone" : "reads and every string passes");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  check(input, false);
  check(written_form(input), true);
  return 0;
}
