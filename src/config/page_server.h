#pragma once
// Answers the requests of our page origin from the packaged front end: resolves the request path to
// a table key with the fallbacks the pages rely on, picks the content type, and gives every page
// document its content security policy with the packaged script digests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/asset_table.h"
#include "shell/context.h"

namespace config {

// The request path as the lookup and the content type see it: one trailing "/" removed,
// percent-decoded (invalid UTF-8 replaced by U+FFFD), then "index.html" for an empty path or the
// path without its leading "/". "/" gives "index.html", "/integrated-board/" "integrated-board".
std::string resolve_request_path(std::string_view request_path);

// The table key of a resolved path: its components split at "/" and "\", empty and "." components
// dropped, joined with "/" behind a leading "/". "a\\b" gives "/a/b".
std::string asset_key_for(std::string_view resolved_path);

// The content type of an answer: a recognised file format by its first bytes (images, fonts),
// otherwise by the extension of the resolved path ("text/html" when it has none or an unknown one).
std::string content_type_for(std::string_view resolved_path, std::span<const std::uint8_t> bytes);

// Serves `request` from `table`. Page documents (served keys ending in ".html") carry the header
// "Content-Security-Policy": `policy` with the document's digests added. HEAD is answered with the
// headers of GET and no body. A path whose last component has an extension is served only under
// its own key, so a missing file answers 404; other paths fall back to "<key>.html",
// "<key>/index.html" and "/index.html", and answer 404 only from a table without the index.
shell::PageResponse serve_page(const AssetTable& table, std::string_view policy, const shell::PageRequest& request);

}  // namespace config
