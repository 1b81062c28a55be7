#include "pack_web/package.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace pack_web {
namespace {

// The largest window the format allows without the large-window extension; the web view's decoder
// and ours both accept it.
constexpr int kBrotliWindowBits = 22;

bool has_extension(std::string_view key, std::string_view extension) {
  return key.size() > extension.size() && key.ends_with(extension);
}

bool is_script_file(std::string_view key) { return has_extension(key, ".js") || has_extension(key, ".mjs"); }

bool is_page_document(std::string_view key) { return has_extension(key, ".html"); }

base::Result<std::string> compress(std::string_view content) {
  std::string out(BrotliEncoderMaxCompressedSize(content.size()), '\0');
  if (out.empty()) out.resize(16);  // the bound is 0 for sizes it cannot promise; an empty input needs a byte
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, kBrotliWindowBits, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const std::uint8_t*>(content.data()), &out_size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return base::make_error("brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - std::min(at, text.size()) < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  }
  return true;
}

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
    if (starts_with_ignoring_case(text, at, needle)) return at;
  }
  return std::string_view::npos;
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Reads the attributes of a start tag from `at` (just after the tag name). Returns the position
// after the closing ">" (npos when the tag never closes) and whether a "src" attribute is present.
std::pair<std::size_t, bool> read_start_tag(std::string_view html, std::size_t at) {
  bool has_src = false;
  while (at < html.size()) {
    while (at < html.size() && (is_html_space(html[at]) || html[at] == '/')) ++at;
    if (at >= html.size()) break;
    if (html[at] == '>') return {at + 1, has_src};
    std::size_t name_start = at;
    while (at < html.size() && !is_html_space(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/') ++at;
    std::string name(html.substr(name_start, at - name_start));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "src") has_src = true;
    while (at < html.size() && is_html_space(html[at])) ++at;
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && is_html_space(html[at])) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        std::size_t close = html.find(html[at], at + 1);
        at = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        while (at < html.size() && !is_html_space(html[at]) && html[at] != '>') ++at;
      }
    }
  }
  return {std::string_view::npos, has_src};
}

std::string sha256_base64(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> hash{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash.data());
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  int length = EVP_EncodeBlock(encoded.data(), hash.data(), static_cast<int>(hash.size()));
  return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

// A C++ string literal of `bytes`, split over lines. Octal escapes always take three digits so
// that a following digit can never extend them.
void append_literal(std::string& out, std::string_view bytes, std::size_t line_width = 120) {
  if (bytes.empty()) {
    out += "\"\"";
    return;
  }
  std::size_t line = 0;
  out += '"';
  for (unsigned char c : bytes) {
    if (line >= line_width) {
      out += "\"\n    \"";
      line = 0;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      line += 2;
    } else if (c >= 0x20 && c < 0x7f && c != '?') {  // '?' could start a trigraph in older modes
      out += static_cast<char>(c);
      line += 1;
    } else {
      char escape[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                        static_cast<char>('0' + (c & 7)), '\0'};
      out += escape;
      line += 4;
    }
  }
  out += '"';
}

}  // namespace

base::Result<std::vector<ExportedFile>> read_export(const std::filesystem::path& root) {
  std::vector<ExportedFile> files;
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) return files;
  std::filesystem::recursive_directory_iterator walk(root, error);
  if (error) return base::make_error("cannot list " + root.string() + ": " + error.message());
  for (const auto& item : walk) {
    if (!item.is_regular_file()) continue;
    std::filesystem::path relative = item.path().lexically_relative(root);
    if (relative == kExportStamp) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return base::make_error("cannot read " + item.path().string());
    files.push_back({"/" + relative.generic_string(), std::move(content)});
  }
  std::sort(files.begin(), files.end(), [](const ExportedFile& a, const ExportedFile& b) { return a.key < b.key; });
  return files;
}

base::Result<Package> build_package(const std::vector<ExportedFile>& files) {
  Package package;
  std::map<std::string_view, std::size_t> blob_by_content;
  for (const ExportedFile& file : files) {
    auto [found, inserted] = blob_by_content.try_emplace(file.content, package.blobs.size());
    if (inserted) package.blobs.push_back(TRY(compress(file.content)));
    package.entries.push_back({file.key, found->second, file.content.size()});
    if (is_script_file(file.key)) package.script_digests.push_back(script_digest(file.content));
    if (is_page_document(file.key)) {
      std::vector<std::string> digests;
      for (const std::string& script : inline_scripts(file.content)) digests.push_back(script_digest(script));
      package.document_digests.emplace_back(file.key, std::move(digests));
    }
  }
  std::sort(package.entries.begin(), package.entries.end(),
            [](const PackageEntry& a, const PackageEntry& b) { return a.key < b.key; });
  std::sort(package.document_digests.begin(), package.document_digests.end());
  return package;
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (html.substr(at, 4) == "<!--") {
      std::size_t close = html.find("-->", at + 4);
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    std::size_t after_name = at + 7;
    if (!starts_with_ignoring_case(html, at, "<script") || after_name >= html.size() ||
        !(is_html_space(html[after_name]) || html[after_name] == '>' || html[after_name] == '/')) {
      ++at;
      continue;
    }
    auto [content_start, has_src] = read_start_tag(html, after_name);
    if (content_start == std::string_view::npos) break;
    std::size_t content_end = find_ignoring_case(html, "</script", content_start);
    if (content_end == std::string_view::npos) content_end = html.size();
    if (!has_src) scripts.emplace_back(html.substr(content_start, content_end - content_start));
    at = content_end;
    if (at < html.size()) ++at;
  }
  return scripts;
}

std::string script_digest(std::string_view text) { return "'sha256-" + sha256_base64(text) + "'"; }

std::string table_source(const Package& package) {
  std::string out;
  out += "// Generated by pack_web from the exported front end. Do not edit.\n";
  out += "#include <span>\n#include <string_view>\n\n#include \"config/asset_table.h\"\n\n";
  out += "namespace config {\nnamespace {\n\nusing namespace std::string_view_literals;\n\n";
  for (std::size_t i = 0; i < package.blobs.size(); ++i) {
    out += "constexpr std::string_view blob_" + std::to_string(i) + " =\n    ";
    append_literal(out, package.blobs[i]);
    out += "sv;\n\n";
  }
  if (!package.entries.empty()) {
    out += "constexpr PackagedAsset assets[] = {\n";
    for (const PackageEntry& entry : package.entries) {
      out += "    {";
      append_literal(out, entry.key);
      out += "sv, blob_" + std::to_string(entry.blob) + ", " + std::to_string(entry.size) + "},\n";
    }
    out += "};\n\n";
  }
  if (!package.script_digests.empty()) {
    out += "constexpr std::string_view script_digests[] = {\n";
    for (const std::string& digest : package.script_digests) {
      out += "    ";
      append_literal(out, digest);
      out += "sv,\n";
    }
    out += "};\n\n";
  }
  for (std::size_t i = 0; i < package.document_digests.size(); ++i) {
    const auto& digests = package.document_digests[i].second;
    if (digests.empty()) continue;
    out += "constexpr std::string_view document_" + std::to_string(i) + "[] = {\n";
    for (const std::string& digest : digests) {
      out += "    ";
      append_literal(out, digest);
      out += "sv,\n";
    }
    out += "};\n\n";
  }
  if (!package.document_digests.empty()) {
    out += "constexpr DocumentDigests documents[] = {\n";
    for (std::size_t i = 0; i < package.document_digests.size(); ++i) {
      out += "    {";
      append_literal(out, package.document_digests[i].first);
      out += "sv, ";
      out += package.document_digests[i].second.empty() ? std::string("{}")
                                                          : "document_" + std::to_string(i);
      out += "},\n";
    }
    out += "};\n\n";
  }
  out += "}  // namespace\n\n";
  out += "const AssetTable& packaged_front_end() {\n";
  out += "  static constexpr AssetTable table{";
  out += package.entries.empty() ? "{}" : "assets";
  out += ", ";
  out += package.script_digests.empty() ? "{}" : "script_digests";
  out += ", ";
  out += package.document_digests.empty() ? "{}" : "documents";
  out += "};\n  return table;\n}\n\n}  // namespace config\n";
  return out;
}

PackageView::PackageView(const Package& package) {
  for (const PackageEntry& entry : package.entries) {
    assets_.push_back({entry.key, package.blobs[entry.blob], entry.size});
  }
  script_digests_.assign(package.script_digests.begin(), package.script_digests.end());
  document_lists_.reserve(package.document_digests.size());
  for (const auto& [key, digests] : package.document_digests) {
    document_lists_.emplace_back(digests.begin(), digests.end());
    documents_.push_back({key, document_lists_.back()});
  }
  table_ = config::AssetTable{assets_, script_digests_, documents_};
}

}  // namespace pack_web
