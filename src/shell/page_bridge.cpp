/*
 * Builds each page's bridge script by filling named placeholders in kPageBridgeSource with the two
 * header names, the command origin, the page's command key, the version and the window label.
 * Every value goes through to_json_text first, so it lands as a quoted, escaped JSON string: a
 * label like x");alert(1);// stays inside its literal.
 */
#include "shell/page_bridge.h"

#include <string_view>

#include "shell/json.h"
#include "shell/origins.h"
#include "shell/page_bridge_js.h"

namespace shell {

namespace {

// Only the first occurrence is replaced; an absent placeholder leaves the text unchanged, without
// error.
void replace_once(std::string& text, std::string_view placeholder, const std::string& value) {
  auto at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string page_bridge_script(const std::string& window_label, const std::string& command_key) {
  std::string script(kPageBridgeSource);
  replace_once(script, "__OMBRELUTE_COMMAND_KEY_HEADER__", to_json_text(Json(std::string(kCommandKeyHeader))));
  replace_once(script, "__OMBRELUTE_DOCUMENT_HEADER__", to_json_text(Json(std::string(kDocumentHeader))));
  replace_once(script, "__OMBRELUTE_COMMAND_ORIGIN__", to_json_text(Json(std::string(kCommandOrigin))));
  replace_once(script, "__OMBRELUTE_COMMAND_KEY__", to_json_text(Json(command_key)));
  replace_once(script, "__OMBRELUTE_VERSION__", to_json_text(Json(std::string(kPageBridgeVersion))));
  replace_once(script, "__OMBRELUTE_WINDOW_LABEL__", to_json_text(Json(window_label)));
  return script;
}

}  // namespace shell
