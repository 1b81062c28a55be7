#pragma once
// The page-side bridge script: the two globals every page of our own origin receives before its
// first script runs (see README.md in this folder for their contract).

#include <string>

namespace shell {

// The bridge script for a page held by window `window_label`, ready to be injected at document
// start. The label and the program's version are embedded as JSON values.
std::string page_bridge_script(const std::string& window_label);

}  // namespace shell
