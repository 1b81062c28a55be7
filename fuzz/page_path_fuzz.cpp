// Serves arbitrary request paths from a small packaged front end. Every answer is the file of its
// own key, a route's page document, or 404; a key never keeps an empty or "." component or a
// backslash; a path naming a file (an extension) is never answered with another file.

#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "config/page_server.h"

using namespace config;

namespace {

struct File {
  std::string key;
  std::string content;
};

// Sorted by key, as the table requires.
const std::vector<File>& files() {
  static const std::vector<File> list = {
      {"/404.html", "<html>not found</html>"},
      {"/_next/a.js", "self.a=1"},
      {"/fonts/OFL.txt", "SIL OPEN FONT LICENSE"},
      {"/index.html", "<html>index</html>"},
      {"/index.txt", "0:{}"},
      {"/integrated-board.html", "<html>board __OMBRELUTE_SCRIPT_NONCE__</html>"},
  };
  return list;
}

std::string compressed(const std::string& content) {
  std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    std::abort();
  out.resize(size);
  return out;
}

const AssetTable& table() {
  static const std::vector<std::string> streams = [] {
    std::vector<std::string> list;
    for (const File& file : files()) list.push_back(compressed(file.content));
    return list;
  }();
  static const std::vector<PackagedAsset> assets = [] {
    std::vector<PackagedAsset> list;
    for (std::size_t i = 0; i < files().size(); ++i) list.push_back({files()[i].key, streams[i], files()[i].content.size()});
    return list;
  }();
  static const std::array<std::string_view, 1> digests = {"'sha256-AAAA'"};
  static const AssetTable packaged{assets, digests, {}};
  return packaged;
}

const File* file_of(std::string_view key) {
  for (const File& file : files())
    if (file.key == key) return &file;
  return nullptr;
}

bool names_file(std::string_view key) {
  std::string_view last = key.substr(key.rfind('/') + 1);
  std::size_t dot = last.rfind('.');
  return dot != std::string_view::npos && dot > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string method = (data[0] & 1) ? "HEAD" : "GET";
  const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string resolved = resolve_request_path(path);
  const std::string key = asset_key_for(resolved);
  if (key.empty() || key.front() != '/') std::abort();
  if (key.find('\\') != std::string::npos || key.find("//") != std::string::npos) std::abort();
  if (key.find("/./") != std::string::npos || key.ends_with("/.")) std::abort();

  shell::PageResponse response = serve_page(table(), "default-src 'self'", {method, path});
  if (response.status == 404) {
    // Only a file path misses: every route falls back to the index document.
    if (!names_file(key) || file_of(key)) std::abort();
    return 0;
  }
  if (response.status != 200) std::abort();
  if (method == "HEAD" && !response.body.empty()) std::abort();
  if (names_file(key) && method == "GET") {
    const File* file = file_of(key);
    if (!file) std::abort();
    bool is_document = key.ends_with(".html");
    std::string body(response.body.begin(), response.body.end());
    // A document's nonce placeholder is replaced; every other file is served byte for byte.
    if (!is_document && body != file->content) std::abort();
  }
  return 0;
}
