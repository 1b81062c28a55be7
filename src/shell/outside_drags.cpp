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

std::string capped_drag_text(std::string_view bytes) {
  if (bytes.size() > kMaxDragTextBytes) {
    std::size_t end = kMaxDragTextBytes;
    // Back to the start of the character the cap falls in (at most three continuation bytes).
    for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80; ++step) --end;
    bytes = bytes.substr(0, end);
  }
  return utf8_lossy(bytes);
}

}  // namespace shell
