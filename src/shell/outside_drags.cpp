#include "shell/outside_drags.h"

#include "shell/utf8.h"

namespace shell {

Json page_drag_types(const OutsideDrag& drag) {
  Json types = Json::array();
  if (drag.names_files()) {
    types.push_back("Files");
    return types;
  }
  if (drag.offers_text) types.push_back("text/plain");
  if (drag.offers_uri_list) types.push_back("text/uri-list");
  if (drag.offers_html) types.push_back("text/html");
  return types;
}

Json page_drag_of(const OutsideDrag& drag) {
  Json described = Json::object();
  described["id"] = drag.id;
  described["types"] = page_drag_types(drag);
  return described;
}

namespace {

// `end`, or the start of the character it falls in (at most three continuation bytes back).
std::size_t character_start(std::string_view bytes, std::size_t end) {
  for (int step = 0; step < 3 && end > 0 && end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
       ++step)
    --end;
  return end;
}

}  // namespace

std::string capped_drag_text(std::string_view bytes) {
  // Every byte read gives at least one byte of text (a broken one gives three), so a prefix of
  // the cap's length is all that can show; the decoded text is then cut to the cap again.
  if (bytes.size() > kMaxDragTextBytes) bytes = bytes.substr(0, character_start(bytes, kMaxDragTextBytes));
  std::string text = utf8_lossy(bytes);
  if (text.size() > kMaxDragTextBytes) text.resize(character_start(text, kMaxDragTextBytes));
  return text;
}

DropPoint drop_point(std::optional<DropPoint> pointer, DropPoint heard, int view_width, int view_height) {
  if (pointer && pointer->x >= 0 && pointer->y >= 0 && pointer->x < view_width && pointer->y < view_height) return *pointer;
  return heard;
}

}  // namespace shell
