#include "tray_assets/asset_scheme.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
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

// Reads `length` bytes from `offset` of a stored file. The file is opened at the first read, so an
// answer waiting for the web view holds no open file.
class FileBodyStream final : public shell::ResponseBodyStream {
 public:
  FileBodyStream(file_system::FileSystem& fs, std::filesystem::path file, std::uint64_t offset, std::uint64_t length)
      : fs_(fs), file_(std::move(file)), offset_(offset), left_(length) {}

  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    if (left_ == 0) return std::size_t{0};
    if (!opened_) {
      auto opened = fs_.open_read(file_);
      if (!opened.ok()) return std::nullopt;
      opened_ = std::move(opened).value();
    }
    auto got = opened_->read_at(offset_, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, left_)));
    // A file cut short since it was looked up: the promised length cannot be kept.
    if (!got.ok() || got.value() == 0) return std::nullopt;
    offset_ += got.value();
    left_ -= got.value();
    return got.value();
  }

 private:
  file_system::FileSystem& fs_;
  std::filesystem::path file_;
  std::unique_ptr<file_system::ReadableFile> opened_;
  std::uint64_t offset_;
  std::uint64_t left_;
};

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// A "Range" header of one byte range ("bytes=a-b", "bytes=a-", "bytes=-n") against a file of `size`
// bytes. None when the header should be ignored (absent, malformed, several ranges): the whole
// file is answered. An unsatisfiable range gives `satisfiable` false.
struct RangeAsked {
  bool satisfiable = true;
  ByteRange range;
};

std::optional<std::uint64_t> number_of(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<RangeAsked> range_asked(std::string_view header, std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (header.size() > 64 || !header.starts_with(unit)) return std::nullopt;
  std::string_view spec = header.substr(unit.size());
  auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return std::nullopt;
  std::string_view from = spec.substr(0, dash);
  std::string_view to = spec.substr(dash + 1);
  if (from.empty()) {
    auto suffix = number_of(to);
    if (!suffix) return std::nullopt;
    if (*suffix == 0 || size == 0) return RangeAsked{false, {}};
    std::uint64_t count = std::min(*suffix, size);
    return RangeAsked{true, {size - count, size - 1}};
  }
  auto first = number_of(from);
  std::optional<std::uint64_t> last = to.empty() ? std::optional(UINT64_MAX) : number_of(to);
  if (!first || !last || *last < *first) return std::nullopt;
  if (*first >= size) return RangeAsked{false, {}};
  return RangeAsked{true, {*first, std::min(*last, size - 1)}};
}

}  // namespace

UriSchemeResponse serve_stored_asset(TrayAssets* store, std::string_view method, std::string_view path,
                                     std::string_view range) {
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
  // Only a regular file is served; a folder, a link or a pipe under a content name is not the
  // store's (and a pipe would block its reader).
  auto info = fs.metadata(file);
  if (!info.ok() || info.value().type != file_system::FileType::regular) return plain(404);
  const std::uint64_t size = info.value().size;
  // A file that cannot be opened is missing for the page. The check's handle is not kept: an
  // answer waiting for a stream slot holds no open file, and the stream opens it again.
  if (!fs.open_read(file).ok()) return plain(404);

  UriSchemeResponse response{200,
                             {{"Content-Type", std::string(served->content_type)},
                              {"X-Content-Type-Options", "nosniff"},
                              {"cache-control", "public, max-age=31536000, immutable"},
                              {"Accept-Ranges", "bytes"}},
                             {}};
  ByteRange part{0, size == 0 ? 0 : size - 1};
  std::uint64_t length = size;
  if (auto asked = range.empty() ? std::nullopt : range_asked(range, size)) {
    if (!asked->satisfiable) {
      UriSchemeResponse refused = plain(416);
      refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return refused;
    }
    part = asked->range;
    length = part.last - part.first + 1;
    response.status = 206;
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(part.first) + "-" +
                                                       std::to_string(part.last) + "/" + std::to_string(size));
  }
  response.headers.emplace_back("Content-Length", std::to_string(length));
  if (!head && length > 0) {
    response.stream = std::make_shared<FileBodyStream>(fs, std::move(file), part.first, length);
    response.stream_length = length;
  }
  return response;
}

void answer_stored_asset(shell::SchemeWorkers& workers, std::function<std::shared_ptr<TrayAssets>()> store,
                         shell::UriSchemeRequest request, shell::UriSchemeResponder responder) {
  bool taken = workers.submit([store = std::move(store), request = std::move(request), responder] {
    // Nobody takes the answer of a page that has gone: its look-ups queued behind others end here.
    if (request.page && request.page->ended()) {
      responder.respond(plain(503));
      return;
    }
    std::string range;
    for (const auto& [name, value] : request.headers) {
      bool is_range = name.size() == 5 && std::equal(name.begin(), name.end(), "range", [](char a, char b) {
                        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                      });
      if (is_range) range = value;
    }
    auto state = store();
    responder.respond(serve_stored_asset(state.get(), request.method, request.path, range));
  });
  if (!taken) responder.respond(plain(503));
}

shell::SchemeWorkers& stored_asset_workers() {
  // Never destroyed: a look-up stuck on slow storage must not hold up the end of the process.
  static auto* workers = new shell::SchemeWorkers(2, 16384);
  return *workers;
}

}  // namespace tray_assets
