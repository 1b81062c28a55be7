/*
 * Answers page requests from a packaged asset table. The request path is percent-decoded and
 * turned into a slash-separated key, then up to four candidate keys are tried in order and the
 * first that decompresses is served. The content type comes from the bytes' leading signature,
 * else from the path's extension. For an .html key, nonce placeholders become fresh random
 * numbers, and the parsed policy's script-src and style-src gain those nonces, plus the table's
 * digests for scripts, before the policy is sent as a header.
 */
#include "config/page_server.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <vector>


#include "config/content_security_policy.h"
#include "shell/random_bytes.h"
#include "shell/utf8.h"

namespace config {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" followed by two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%', so "%41" becomes "A" while "%4G" and a '%' among the
    // last two characters are copied as they are.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

// Returns false before comparing anything when bytes hold fewer than at + magic.size() bytes.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  if (bytes.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> bytes) {
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts_with_bytes(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) return "image/gif";
  if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8)) return "image/webp";
  // WebAssembly compiles while it streams in only when it is answered with its own type.
  if (starts_with_bytes(bytes, std::string_view("\0asm", 4))) return "application/wasm";
  if (starts_with_bytes(bytes, "wOFF") || starts_with_bytes(bytes, "wOF2")) return "application/font-woff";
  return std::nullopt;
}

// An unsigned 64-bit number from the system's cryptographic random source.
base::Result<std::uint64_t> random_nonce() {
  std::uint64_t value = 0;
  // The nonce is the eight random bytes read as one integer, so its decimal text has 1 to 20
  // digits.
  TRY(shell::fill_random(std::span(reinterpret_cast<std::uint8_t*>(&value), sizeof value)));
  return value;
}

// Replaces every `placeholder` in `text` by a fresh nonce and returns the nonces used.
base::Result<std::vector<std::uint64_t>> replace_nonce_placeholders(std::string& text, std::string_view placeholder) {
  std::vector<std::uint64_t> nonces;
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    std::string number = std::to_string(nonces.emplace_back(TRY(random_nonce())));
    text.replace(at, placeholder.size(), number);
    // Searching resumes after the inserted number, so the count of nonces equals the count of
    // placeholders in the original text.
    at += number.size();
  }
  return nonces;
}

void extend_directive(std::vector<Directive>& directives, std::string_view name,
                      const std::vector<std::uint64_t>& nonces, const std::vector<std::string_view>& digests) {
  // With nothing to add the directives stay as configured.
  if (nonces.empty() && digests.empty()) return;
  auto found = std::find_if(directives.begin(), directives.end(),
                            [&](const Directive& directive) { return directive.name == name; });
  if (found == directives.end()) {
    directives.push_back({std::string(name), {}});
    found = std::prev(directives.end());
  }
  if (std::find(found->sources.begin(), found->sources.end(), "'self'") == found->sources.end()) {
    found->sources.emplace_back("'self'");
  }
  for (std::uint64_t nonce : nonces) found->sources.push_back("'nonce-" + std::to_string(nonce) + "'");
  for (std::string_view digest : digests) found->sources.emplace_back(digest);
}

// True when the last component of `key` has an extension: a dot after its first character.
bool names_file(std::string_view key) {
  // With no '/' rfind gives npos, and npos + 1 wraps to 0, taking the whole key; "/a/.hidden" has
  // its dot at 0 and names no file, "/app.js" does.
  std::string_view last = key.substr(key.rfind('/') + 1);
  std::size_t dot = last.rfind('.');
  return dot != std::string_view::npos && dot > 0;
}

}  // namespace

std::string resolve_request_path(std::string_view request_path) {
  // Only one trailing slash is removed: "/docs%20x/" becomes "/docs x" and then "docs x"; "/" and
  // "" become "index.html".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = shell::utf8_lossy(percent_decode(request_path));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string asset_key_for(std::string_view resolved_path) {
  std::string key;
  std::size_t at = 0;
  while (at <= resolved_path.size()) {
    // Both '/' and '\' separate components, and empty and "." ones are dropped: "a//./b\c" gives
    // "/a/b/c", and a path of separators alone gives "/".
    std::size_t end = std::min(resolved_path.find_first_of("/\\", at), resolved_path.size());
    std::string_view component = resolved_path.substr(at, end - at);
    at = end + 1;
    if (component.empty() || component == ".") continue;
    key += '/';
    key += component;
  }
  return key.empty() ? "/" : key;
}

std::string content_type_for(std::string_view resolved_path, std::span<const std::uint8_t> bytes) {
  // A signature in the bytes wins over the extension, and a path with an unlisted extension or
  // none is labelled text/html.
  if (auto sniffed = sniff_content_type(bytes)) return *sniffed;
  std::size_t dot = resolved_path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : resolved_path.substr(dot + 1);
  if (extension == "js") return "text/javascript";
  if (extension == "css") return "text/css";
  if (extension == "txt") return "text/plain";
  if (extension == "json") return "application/json";
  return "text/html";
}

shell::PageResponse serve_page(const AssetTable& table, std::string_view policy, const shell::PageRequest& request) {
  std::string resolved = resolve_request_path(request.path);
  std::string key = asset_key_for(resolved);
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html", "/index.html"};
  // Routes have no extension; a missing file that has one (a script, a style sheet) is missing,
  // never the index document under the file's content type.
  const std::size_t tried = names_file(key) ? 1 : candidates.size();

  shell::PageResponse response;
  std::optional<std::vector<std::uint8_t>> bytes;
  const std::string* served_key = nullptr;
  for (const std::string& candidate : std::span(candidates).first(tried)) {
    // A candidate whose stream does not decompress to its recorded size counts as absent, and the
    // search moves on.
    if ((bytes = table.get(candidate))) {
      served_key = &candidate;
      break;
    }
  }
  if (served_key == nullptr) {
    response.status = 404;
    response.headers.emplace_back("Content-Type", "text/plain");
    return response;
  }

  response.headers.emplace_back("Content-Type", content_type_for(resolved, *bytes));
  // Tested on the key actually served, so a route answered by the index fallback also gets nonces
  // and the index document's digests.
  if (served_key->ends_with(".html")) {
    std::string text = shell::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    std::vector<Directive> directives = parse_content_security_policy(policy);
    // The packager records script digests only; style-src gets its nonces alone.
    auto script_nonces = replace_nonce_placeholders(text, kScriptNoncePlaceholder);
    auto style_nonces = replace_nonce_placeholders(text, kStyleNoncePlaceholder);
    if (!script_nonces.ok() || !style_nonces.ok()) {
      // Without nonces the page's scripts could not run under its policy: no page is better.
      return shell::PageResponse{500, {{"Content-Type", "text/plain"}}, {}};
    }
    extend_directive(directives, "script-src", script_nonces.value(), table.digests(*served_key));
    extend_directive(directives, "style-src", style_nonces.value(), {});
    response.headers.emplace_back("Content-Security-Policy", format_content_security_policy(directives));
    bytes->assign(text.begin(), text.end());
  }
  // A HEAD response keeps the status and headers, the policy included, but carries no body.
  if (request.method != "HEAD") response.body = std::move(*bytes);
  return response;
}

}  // namespace config
