#include "tray_assets/asset_scheme.h"

#include <optional>
#include <string>

namespace tray_assets {
namespace {

using shell::UriSchemeResponse;

UriSchemeResponse plain(int status) {
  return UriSchemeResponse{status, {{"Content-Type", "text/plain"}, {"X-Content-Type-Options", "nosniff"}}, {}};
}

std::optional<std::string_view> image_type(std::string_view ext) {
  if (ext == "png") return "image/png";
  if (ext == "jpg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "bmp") return "image/bmp";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "webp") return "image/webp";
  if (ext == "avif") return "image/avif";
  return std::nullopt;
}

struct ServedName {
  std::string_view id;
  std::string_view content_type;
};

// An image asset name or a thumbnail name, with its content type; none for anything else.
std::optional<ServedName> served_name(std::string_view name) {
  if (name.ends_with(kThumbSuffix)) {
    std::string_view id = name.substr(0, name.size() - kThumbSuffix.size());
    if (!is_asset_id(id)) return std::nullopt;
    return ServedName{id, "image/webp"};
  }
  auto dot = name.find('.');
  if (dot == std::string_view::npos || !is_asset_id(name.substr(0, dot))) return std::nullopt;
  auto type = image_type(name.substr(dot + 1));
  if (!type) return std::nullopt;
  return ServedName{name.substr(0, dot), *type};
}

class FileBodyStream final : public shell::ResponseBodyStream {
 public:
  explicit FileBodyStream(std::unique_ptr<data_backup::ReadableFile> file) : file_(std::move(file)) {}
  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    auto got = file_->read(buffer, size);
    if (!got.ok()) return std::nullopt;
    return got.value();
  }

 private:
  std::unique_ptr<data_backup::ReadableFile> file_;
};

}  // namespace

UriSchemeResponse serve_stored_asset(TrayAssets* store, std::string_view method, std::string_view path) {
  bool head = method == "HEAD";
  if (method != "GET" && !head) return plain(405);
  if (store == nullptr) return plain(503);
  std::string_view name = path;
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  auto served = served_name(name);
  if (!served) return plain(400);
  if (!store->dir) return plain(503);

  auto& fs = store->file_system;
  std::filesystem::path file = asset_path(*store->dir, served->id, name);
  // Only a regular file is served; a folder or a link under a content name is not the store's.
  auto info = fs.metadata(file);
  if (!info.ok() || info.value().type != data_backup::FileType::regular) return plain(404);
  auto opened = fs.open_read(file);
  if (!opened.ok()) return plain(404);

  UriSchemeResponse response{200,
                             {{"Content-Type", std::string(served->content_type)},
                              {"X-Content-Type-Options", "nosniff"},
                              {"cache-control", "public, max-age=31536000, immutable"}},
                             {}};
  if (!head) {
    response.stream = std::make_shared<FileBodyStream>(std::move(opened).value());
    response.stream_length = info.value().size;
  }
  return response;
}

}  // namespace tray_assets
