#pragma once
// The page-side bridge script: the two globals every page of our own origin receives before its
// first script runs (see README.md in this folder for their contract).

#include <string>

namespace shell {

// The header that carries a page's command key on every command request.
inline constexpr char kCommandKeyHeader[] = "X-Ombrelute-Page-Key";
// The header that carries the id the bridge of each document makes for itself, on every command
// request: it tells a page that is going from the one that followed it in the same window.
inline constexpr char kDocumentHeader[] = "X-Ombrelute-Document";

// The bridge script for a page held by window `window_label`, ready to be injected at document
// start into the top frame. The label, the program's version and the page's command key are
// embedded as JSON values.
std::string page_bridge_script(const std::string& window_label, const std::string& command_key);

}  // namespace shell
